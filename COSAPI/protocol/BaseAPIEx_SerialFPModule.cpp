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
    unsigned long position = 0;
    unsigned long misses = 0;
    while (position < syncLen) {
        unsigned long got = 0;
        COSAPI_RET ret = reader.read(position, 1, &got);
        if (ret != cosret::OK) {
            return ret;
        }
        if (got == 1 && protocal.checkSyncByte(reader.data()[position], position) == cosret::OK) {
            ++position;
            continue;
        }
        // The byte that broke the word is not tried again as its first byte.
        position = 0;
        if (++misses >= kMaxSyncMisses) {
            break;
        }
    }
    return cosret::OK;
}

}  // namespace

BaseAPIEx_SerialFPModule::BaseAPIEx_SerialFPModule() {
    m_protocal = new CmdProtocal_SerialFPModule();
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
    if (m_lowPowerPrefix) {
        return serial::writeFrame(m_protocal, device, ctx, crypt, param, command, kWakeUp,
                                  sizeof(kWakeUp));
    }
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendInput(void* device, const _cosDeviceContext* ctx,
                                               const CmdCryptParam* crypt, const CmdControlParam*,
                                               ProtocalParam_SerialFPModule* param, CmdSet* reply) {
    std::lock_guard<std::recursive_mutex> lock(m_inMutex);
    serial::Reader reader;
    COSAPI_RET ret = reader.open(m_protocal, reply, device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long syncLen = 0;
    ret = m_protocal->getSyncByteLen(&syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = huntSync(*m_protocal, reader, syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long end = 0;
    ret = reader.readAnnounced(syncLen, kHeaderRest, kCrcLen, &end);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, param, reader.data(), end, reply);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                 const CmdCryptParam* crypt,
                                                 const CmdControlParam* control,
                                                 ProtocalParam_SerialFPModule* param,
                                                 const CmdSet* command, CmdSet* reply) {
    // Not in sendOutput: an abort is written while a worker reads.
    serial::dropPending(device, ctx);
    return serial::exchange([&] { return sendOutput(device, ctx, crypt, control, param, command); },
                            [&] { return sendInput(device, ctx, crypt, control, param, reply); },
                            serial::kModulePauseMs);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(
    void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
    const CmdControlParam* control, ProtocalParam_SerialFPModule* param,
    const CmdSet_SModule* command, CmdSet_SModule* reply, RecvParser_SModule* parser) {
    if (parser == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned int failureResends = 0;
    unsigned int badFrameResends = 0;
    for (;;) {
        COSAPI_RET ret = sendCommand(device, ctx, crypt, control, param, command, reply);
        if (ret == cosret::CRYPTO_FAIL || ret == cosret::DEV_TIMEOUT) {
            if (failureResends == kMaxFailureResends) {
                return ret;
            }
            ++failureResends;
            continue;
        }
        if (ret != cosret::OK ||
            RecvParser_SModule::receiveData2COSRet(reply->m_status) != cosret::COMMAND_CRC_ERROR) {
            return ret;
        }
        // The status byte stays for the caller once the resends are spent.
        if (badFrameResends == kMaxBadFrameResends) {
            return cosret::OK;
        }
        ++badFrameResends;
        reply->resetInData();
    }
}
