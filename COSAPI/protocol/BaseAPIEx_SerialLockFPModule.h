#ifndef COSAPI_PROTOCOL_BASEAPIEX_SERIALLOCKFPMODULE_H
#define COSAPI_PROTOCOL_BASEAPIEX_SERIALLOCKFPMODULE_H

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/SteppedLink.h"

namespace serial {
class Reader;
}

// The transport of the fingerprint lock modules on a serial line: one packet out;
// back, the 2-byte header (refused at once when it is not EF 01), the fixed part and
// the content its length announces. Every command on this line has its reply read, by
// the device APIs from its halves as well as by sendCommand: the line is put in step
// (see ReplyStep) before each command goes out, and a reply that does not come in time
// is owed. It takes no lock: callers that share one object serialise their exchanges.
class BaseAPIEx_SerialLockFPModule : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_SerialLockFPModule();
    ~BaseAPIEx_SerialLockFPModule() override;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_SerialLockFPModule* param,
                          const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SerialLockFPModule* param,
                         CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialLockFPModule* param,
                           const CmdSet* command, CmdSet* reply);

    COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) override;

    // The lock-module frame is never encrypted; the record travels with the commands.
    CmdCryptParam m_cryptParam;
    CmdCryptParam* m_curCryptParam = nullptr;

  private:
    // One package off the stream: its header, which must be EF 01, the fixed part and the
    // content; `end` is the offset after its last byte.
    COSAPI_RET readFrame(serial::Reader& reader, unsigned long* end);
};

#endif
