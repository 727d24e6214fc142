#ifndef COSAPI_PROTOCOL_BASEAPIEX_SERIALSIMPLE_H
#define COSAPI_PROTOCOL_BASEAPIEX_SERIALSIMPLE_H

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SerialSimple.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/SteppedLink.h"

// Raw bytes to a serial device and one block back, as much as the reply set can hold:
// a reply is what one read brings. Before each command the line is put in step (see
// ReplyStep); a reply that does not come in time is owed. It takes no lock: callers
// that share one object serialise their exchanges.
class BaseAPIEx_SerialSimple : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_SerialSimple();
    ~BaseAPIEx_SerialSimple() override;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_SerialSimple* param,
                          const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SerialSimple* param,
                         CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialSimple* param,
                           const CmdSet* command, CmdSet* reply);

    COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) override;

    // Nothing is encrypted on this line; the record travels with the commands.
    CmdCryptParam m_cryptParam;
    CmdCryptParam* m_curCryptParam = nullptr;

  private:
    // Reads `reply` in for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       ProtocalParam_SerialSimple* param, CmdSet* reply, protocol::ReplyFor role);
};

#endif
