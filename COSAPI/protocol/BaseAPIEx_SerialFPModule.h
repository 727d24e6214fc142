#ifndef COSAPI_PROTOCOL_BASEAPIEX_SERIALFPMODULE_H
#define COSAPI_PROTOCOL_BASEAPIEX_SERIALFPMODULE_H

#include <mutex>

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SerialFPModule.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/RecvParser_SModule.h"
#include "COSAPI/protocol/SteppedLink.h"

namespace serial {
class Reader;
}

class COSFeature_FPModule;

// The transport of the fingerprint modules and keys on a serial line: one frame out
// (optionally after two wake-up bytes), then a hunt for the sync word in the incoming
// stream, the rest of the header and the body; module commands are sent again while
// the reply times out, fails to decrypt or reports a bad frame. Replies carry no tag of
// their command: an exchange first puts the line in step (see ReplyStep), a reply that
// does not come in time is owed and one that does not fit puts the line in doubt.
class BaseAPIEx_SerialFPModule : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_SerialFPModule();
    ~BaseAPIEx_SerialFPModule() override;

    // Writes a command and nothing more: an abort goes out while a worker reads.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_SerialFPModule* param,
                          const CmdSet* command);
    // Reads the next reply, for a command its caller wrote with sendOutput on a line it
    // put in step.
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SerialFPModule* param,
                         CmdSet* reply);
    // Reads on for a reply an exchange gave up on: the oldest one owed, which once read
    // is owed no more.
    COSAPI_RET readOwedReply(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                             ProtocalParam_SerialFPModule* param, CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialFPModule* param,
                           const CmdSet* command, CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialFPModule* param,
                           const CmdSet_SModule* command, CmdSet_SModule* reply,
                           RecvParser_SModule* parser);

    // A module in low-power mode needs two wake-up bytes before each frame.
    void setLowPowerPrefix(bool on) { m_lowPowerPrefix = on; }

    COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) override;

    CmdCryptParam m_cryptParam;
    // Points at m_cryptParam once a channel key is installed; null for a plain channel.
    CmdCryptParam* m_curCryptParam = nullptr;
    COSFeature_FPModule* m_feature = nullptr;
    std::recursive_mutex m_outMutex;
    std::recursive_mutex m_inMutex;
    bool m_lowPowerPrefix = false;

  protected:
    void underReadLock(const std::function<void()>& work) override {
        std::lock_guard<std::recursive_mutex> lock(m_inMutex);
        work();
    }

  private:
    // One exchange, written and read, once the caller has put the line in step (no catch-up:
    // a resend is owed only answers to its own command); under m_inMutex.
    COSAPI_RET exchangeOnce(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                            ProtocalParam_SerialFPModule* param, const CmdSet* command,
                            CmdSet* reply);
    // Reads one reply into `reply` for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       ProtocalParam_SerialFPModule* param, CmdSet* reply, protocol::ReplyFor role);
    // One frame off the stream: the sync word hunted, the header and the body;
    // `end` is the offset after its last byte.
    COSAPI_RET readFrame(serial::Reader& reader, unsigned long* end);
};

#endif
