#ifndef COSAPI_PROTOCOL_BASEAPIEX_WBFKEY_H
#define COSAPI_PROTOCOL_BASEAPIEX_WBFKEY_H

#include <memory>
#include <mutex>

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/SteppedLink.h"
#include "COSAPI/protocol/WorkBuffer.h"

class COSFeature_FPModule;

// Packet headers and sizes of cascade mode, where frames travel cut into small packets.
struct CascadeConfig {
    protocol::Bytes moreHeader{'V', 'N', 'R', 'K', 0xC1};
    unsigned long moreLengthWidth = 2;
    protocol::Bytes lastHeader{'V', 'N', 'R', 'K', 0xC0};
    unsigned long lastLengthWidth = 2;
    unsigned long maxPayload = 53;
};

// The transport of the USB fingerprint modules and their loaders: one command
// exchange at a time over the I/O layer, with retries, per-direction locks and a
// settling delay. Replies carry no tag of their command: an exchange first puts the link
// in step (see ReplyStep) under the input lock, a reply that does not come in time is
// owed and one that does not fit puts the link in doubt.
class BaseAPIEx_WBFKey : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;
    // Once the first packet of a cascade frame came, how long a reply dropped unread may
    // take for each further packet: a frame begun comes whole.
    static constexpr uint64_t kCascadeRestWait = 1000;  // milliseconds

    BaseAPIEx_WBFKey();
    explicit BaseAPIEx_WBFKey(unsigned long delay);
    ~BaseAPIEx_WBFKey() override;

    void set_cascade_communicate(bool on) { m_cascadeOn = on; }
    void set_wait_interrupt_before_input(bool on) { m_waitInterrupt = on; }

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_WBFKey* param,
                          const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_WBFKey* param,
                         CmdSet* reply);
    // Reads on for a reply an exchange gave up on: the oldest one owed, which once read
    // is owed no more.
    COSAPI_RET readOwedReply(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                             ProtocalParam_WBFKey* param, CmdSet* reply);
    // One exchange, made only once the link is in step; a reply it gives up on is owed.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_WBFKey* param,
                           const CmdSet* command, CmdSet* reply);

    COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) override;

    CascadeConfig m_cascade;
    bool m_cascadeOn = false;
    bool m_waitInterrupt = false;
    std::recursive_mutex m_outMutex;
    std::recursive_mutex m_inMutex;
    // Points at m_cryptParam once a channel key is installed; null for a plain channel.
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
    COSFeature_FPModule* m_feature = nullptr;
    unsigned long m_delay = 0;

  protected:
    void underReadLock(const std::function<void()>& work) override {
        std::lock_guard<std::recursive_mutex> lock(m_inMutex);
        work();
    }

  private:
    // Frames the command into m_outFrame; called with m_outMutex held.
    COSAPI_RET wrap(const CmdCryptParam* crypt, ProtocalParam_WBFKey* param, const CmdSet* command,
                    unsigned long* length);
    COSAPI_RET write(void* device, _deviceContext& control, const unsigned char* bytes,
                     size_t length);
    // Reads one transfer into m_inFrame; called with m_inMutex held.
    COSAPI_RET read(void* device, _deviceContext& control, int32_t direction, size_t* length);
    COSAPI_RET writeCascade(void* device, _deviceContext& control, unsigned long length);
    // Reads one transfer, after the interrupt when the link waits for one.
    COSAPI_RET readPlain(void* device, _deviceContext& control, size_t* length);
    // Reads one reply into `reply` for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       ProtocalParam_WBFKey* param, CmdSet* reply, protocol::ReplyFor role);
    // Checks the framing and builds the I/O control block from the caller's context.
    COSAPI_RET prepare(const _cosDeviceContext* ctx, _deviceContext& devctx) const;
    void settle() const;
    // Joins the packets into m_cascadeFrame.
    COSAPI_RET readCascade(void* device, _deviceContext& control);
    // Reads the packets of one frame and drops them; the packets after the first wait
    // at least kCascadeRestWait.
    COSAPI_RET dropCascade(void* device, _deviceContext& control);

    // The exchange buffers, made once per transport and never cleared: only the bytes
    // of the frame at hand are written or read, so an exchange allocates nothing and
    // touches no more memory than its frame. They hold the last command and reply
    // (PINs, keys, deciphered results): wiped when freed.
    protocol::WorkBuffer m_outFrame;  // under m_outMutex
    protocol::WorkBuffer m_inFrame;   // under m_inMutex
    // The packet written and the frame joined in cascade mode, wiped once used.
    protocol::Bytes m_cascadePacket;  // under m_outMutex
    protocol::Bytes m_cascadeFrame;   // under m_inMutex
    // Transfers of the reply at hand that came, under m_inMutex.
    unsigned long m_transfersCame = 0;
};

#endif
