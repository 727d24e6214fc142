#ifndef COSAPI_PROTOCOL_BASEAPIEX_SERIALKXD_H
#define COSAPI_PROTOCOL_BASEAPIEX_SERIALKXD_H

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SerialKXD.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/SteppedLink.h"

namespace serial {
class Reader;
}

// The text-line transport of the serial loader: one line out, then the reply line
// read byte by byte up to its line feed. Before each command the line is put in step
// (see ReplyStep); a reply line that does not come in time is owed. It takes no lock:
// callers that share one object serialise their exchanges.
class BaseAPIEx_SerialKXD : public protocol::SteppedLink {
  public:
    BaseAPIEx_SerialKXD();
    ~BaseAPIEx_SerialKXD() override;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                          const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                         CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                           const CmdSet* command, CmdSet* reply);

    COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) override;

  private:
    // Reads `reply` in for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       ProtocalParam_SerialKXD* param, CmdSet* reply, protocol::ReplyFor role);
    // One line off the stream, up to and with its line feed; `stored` is its length.
    static COSAPI_RET readLine(serial::Reader& reader, unsigned long* stored);
};

#endif
