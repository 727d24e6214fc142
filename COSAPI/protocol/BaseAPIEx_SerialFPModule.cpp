/*
 * Exchanges frames with a fingerprint module over a serial stream, finding each reply by its sync
 * word and reading the rest as its header announces. Both sendCommand forms hold the input lock,
 * catch up on owed replies and then run exchangeOnce, which pairs sendOutput with receive; the
 * form for module commands also resends after certain failures. sendInput and readOwedReply read a
 * reply on its own and differ only in the role they report to the link. readFrame delimits replies
 * for receive and dropReply alike.
 */
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

#include "COSAPI/protocol/SerialLink.h"

namespace {

constexpr unsigned char kWakeUp[2] = {0xFF, 0xFF};
// After this many bytes that do not continue the sync word, the reader takes the
// stream as it stands.
constexpr unsigned long kMaxSyncMisses = 1024;
constexpr unsigned long kHeaderRest = 4;  // 00, flag, body length
constexpr unsigned long kCrcLen = 2;
// Resends of a module command whose reply timed out or did not decrypt ...
constexpr unsigned int kMaxFailureResends = 4;
// ... and of one the module reports it received damaged.
constexpr unsigned int kMaxBadFrameResends = 10;

// Reads until the sync word has come, or until the misses run out.
COSAPI_RET huntSync(CmdProtocal& protocal, serial::Reader& reader, unsigned long syncLen) {
    // Also the buffer offset of the next byte, so a complete sync word ends up at the buffer's
    // start. A sync length of 0 returns OK without reading.
    unsigned long position = 0;
    unsigned long misses = 0;
    while (position < syncLen) {
        unsigned long got = 0;
        COSAPI_RET ret = reader.read(position, 1, &got);
        if (ret != cosret::OK) {
            return ret;
        }
        // A read that brings nothing falls through as a miss too and restarts the word.
        if (got == 1 && protocal.checkSyncByte(reader.data()[position], position) == cosret::OK) {
            ++position;
            continue;
        }
        // The byte that broke the word is not tried again as its first byte.
        position = 0;
        // Misses add up over the whole hunt and are not reset by a partial match. The last one
        // still ends in OK: the caller goes on to read the header at offset `syncLen`, although no
        // sync word was found.
        if (++misses >= kMaxSyncMisses) {
            break;
        }
    }
    return cosret::OK;
}

}  // namespace

BaseAPIEx_SerialFPModule::BaseAPIEx_SerialFPModule() {
    m_protocal = new CmdProtocal_SerialFPModule();
    // Key and IV buffers start zero-filled and live as long as the transport.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialFPModule::~BaseAPIEx_SerialFPModule() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendOutput(void* device, const _cosDeviceContext* ctx,
                                                const CmdCryptParam* crypt, const CmdControlParam*,
                                                ProtocalParam_SerialFPModule* param,
                                                const CmdSet* command) {
    std::lock_guard<std::recursive_mutex> lock(m_outMutex);
    // The wake-up bytes are passed to the same write as the frame, so they go out under the same
    // hold of the output lock.
    if (m_lowPowerPrefix) {
        return serial::writeFrame(m_protocal, device, ctx, crypt, param, command, kWakeUp,
                                  sizeof(kWakeUp));
    }
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendInput(void* device, const _cosDeviceContext* ctx,
                                               const CmdCryptParam* crypt, const CmdControlParam*,
                                               ProtocalParam_SerialFPModule* param, CmdSet* reply) {
    // No command of this call precedes the read, so the reply is reported as a half.
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_SerialFPModule::readOwedReply(void* device, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   ProtocalParam_SerialFPModule* param,
                                                   CmdSet* reply) {
    // Reads a reply that an earlier exchange is still owed; the role tells the link to settle that
    // debt and not to count a new exchange.
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::OwedExchange);
}

COSAPI_RET BaseAPIEx_SerialFPModule::receive(void* device, const _cosDeviceContext* ctx,
                                             const CmdCryptParam* crypt,
                                             ProtocalParam_SerialFPModule* param, CmdSet* reply,
                                             protocol::ReplyFor role) {
    // sendCommand already holds this lock when it comes here through exchangeOnce, so the mutex
    // has to be recursive.
    std::lock_guard<std::recursive_mutex> lock(m_inMutex);
    return serial::receiveFrame(
        m_protocal, device, ctx, crypt, param, reply, nullptr,
        [this](serial::Reader& reader, unsigned long* end) { return readFrame(reader, end); },
        *this, role);
}

COSAPI_RET BaseAPIEx_SerialFPModule::readFrame(serial::Reader& reader, unsigned long* end) {
    unsigned long syncLen = 0;
    // The length comes from the protocol object that also checks the sync bytes, so the hunt and
    // the check agree on the word.
    COSAPI_RET ret = m_protocal->getSyncByteLen(&syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = huntSync(*m_protocal, reader, syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    // The rest of the header is read from just after the sync word, and the two CRC bytes are
    // counted on top of the announced body.
    return reader.readAnnounced(syncLen, kHeaderRest, kCrcLen, end);
}

COSAPI_RET BaseAPIEx_SerialFPModule::dropReply(void* device, const _cosDeviceContext* ctx,
                                               uint64_t waitMs) {
    // Uses the same readFrame as a kept reply, so dropping one removes exactly one frame's extent
    // from the stream. It takes no lock here.
    return serial::dropFrame(
        device, ctx, waitMs,
        [this](serial::Reader& reader, unsigned long* end) { return readFrame(reader, end); });
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                 const CmdCryptParam* crypt, const CmdControlParam*,
                                                 ProtocalParam_SerialFPModule* param,
                                                 const CmdSet* command, CmdSet* reply) {
    // Held across catching up, writing and reading, so another thread cannot read this command's
    // reply. If catching up fails, the command is not sent.
    std::lock_guard<std::recursive_mutex> lock(m_inMutex);
    const COSAPI_RET ret = catchUpHeld(device, ctx);
    return ret != cosret::OK ? ret : exchangeOnce(device, ctx, crypt, param, command, reply);
}

COSAPI_RET BaseAPIEx_SerialFPModule::exchangeOnce(void* device, const _cosDeviceContext* ctx,
                                                  const CmdCryptParam* crypt,
                                                  ProtocalParam_SerialFPModule* param,
                                                  const CmdSet* command, CmdSet* reply) {
    // Takes no input lock for the pair as a whole; both callers already hold it. sendOutput takes
    // the output lock only for the write, so the lock order is input, then output.
    return serial::exchange(
        [&] { return sendOutput(device, ctx, crypt, nullptr, param, command); },
        [&] { return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Exchange); },
        serial::kModulePauseMs);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                 const CmdCryptParam* crypt, const CmdControlParam*,
                                                 ProtocalParam_SerialFPModule* param,
                                                 const CmdSet_SModule* command,
                                                 CmdSet_SModule* reply,
                                                 RecvParser_SModule* parser) {
    // The parser must be given but is not used further here; the status is judged by a static
    // function of its class.
    if (parser == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::lock_guard<std::recursive_mutex> lock(m_inMutex);
    COSAPI_RET ret = catchUpHeld(device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    // The two counts are kept apart, so one kind of failure does not use up the other's resends.
    // Together they allow at most 1 + 4 + 10 = 15 sends of one command.
    unsigned int failureResends = 0;
    unsigned int badFrameResends = 0;
    for (;;) {
        // A resend needs no catching up: what its command's earlier sends still owe are
        // answers to the same command.
        ret = exchangeOnce(device, ctx, crypt, param, command, reply);
        if (ret == cosret::CRYPTO_FAIL || ret == cosret::DEV_TIMEOUT) {
            // Four failures are each followed by a resend; the fifth is returned to the caller
            // with its own error code.
            if (failureResends == kMaxFailureResends) {
                return ret;
            }
            ++failureResends;
            continue;
        }
        // The status is looked at only after an exchange that returned OK, since otherwise the
        // reply may not have been filled. Other errors and other statuses go back at once without
        // a resend.
        if (ret != cosret::OK ||
            RecvParser_SModule::receiveData2COSRet(reply->m_status) != cosret::COMMAND_CRC_ERROR) {
            return ret;
        }
        // The status byte stays for the caller once the resends are spent.
        if (badFrameResends == kMaxBadFrameResends) {
            // OK here means only that a reply was read: its status still reports the damaged
            // frame, so callers must check m_status as well as the return value.
            return cosret::OK;
        }
        ++badFrameResends;
        // Clears the data of the rejected attempt, so the next reply does not mix with it.
        reply->resetInData();
    }
}
