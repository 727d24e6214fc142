/*
 * Carries packets to and from the lock modules. sendOutput catches up on the line before it
 * writes, sendInput reads one packet through readFrame, and sendCommand joins these two public
 * halves in serial::exchange. Since the catching up is part of sendOutput, callers that drive the
 * halves themselves get it too, and for that reason sendInput reads with the Exchange role.
 * readFrame also delimits the packets that dropReply discards.
 */
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"

#include "COSAPI/protocol/SerialLink.h"

namespace {

// Counted from the end of the sync bytes: after a 2-byte header the content starts at offset 9.
constexpr unsigned long kFixedPart = 7;  // address, identifier, length

}  // namespace

BaseAPIEx_SerialLockFPModule::BaseAPIEx_SerialLockFPModule() {
    m_protocal = new CmdProtocal_SerialLockFPModule();
    // The trailing parentheses zero-fill the key and IV buffers, so they hold no indeterminate
    // bytes before a caller writes to them.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialLockFPModule::~BaseAPIEx_SerialLockFPModule() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendOutput(void* device, const _cosDeviceContext* ctx,
                                                    const CmdCryptParam* crypt,
                                                    const CmdControlParam*,
                                                    ProtocalParam_SerialLockFPModule* param,
                                                    const CmdSet* command) {
    // When catching up fails, its code is returned and the command is not written; sent anyway, it
    // could be paired with the late reply to an earlier one.
    const COSAPI_RET ret = catchUpHeld(device, ctx);
    return ret != cosret::OK ? ret
                             : serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendInput(void* device, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   const CmdControlParam*,
                                                   ProtocalParam_SerialLockFPModule* param,
                                                   CmdSet* reply) {
    return serial::receiveFrame(
        m_protocal, device, ctx, crypt, param, reply, nullptr,
        [this](serial::Reader& reader, unsigned long* end) { return readFrame(reader, end); },
        *this, protocol::ReplyFor::Exchange);
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::readFrame(serial::Reader& reader, unsigned long* end) {
    unsigned long syncLen = 0;
    COSAPI_RET ret = m_protocal->getSyncByteLen(&syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long sync = 0;
    ret = reader.read(0, syncLen, &sync);
    if (ret != cosret::OK) {
        return ret;
    }
    // The check gets the number of bytes read, not the number asked for. There is no hunt for the
    // header: if 00 EF 01 arrives, the pair 00 EF is refused and the read ends without trying the
    // next offset.
    if (m_protocal->checkSyncBytes(reader.data(), sync) != cosret::OK) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The content length comes out of the fixed part, so that part has to be in the buffer first.
    // With a 2-byte header and 3 bytes of content announced, end is 2 + 7 + 3 = 12.
    return reader.readAnnounced(sync, kFixedPart, 0, end);
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::dropReply(void* device, const _cosDeviceContext* ctx,
                                                   uint64_t waitMs) {
    return serial::dropFrame(
        device, ctx, waitMs,
        [this](serial::Reader& reader, unsigned long* end) { return readFrame(reader, end); });
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                     const CmdCryptParam* crypt,
                                                     const CmdControlParam* control,
                                                     ProtocalParam_SerialLockFPModule* param,
                                                     const CmdSet* command, CmdSet* reply) {
    // Plain exchange is enough here, as sendOutput already puts the line in step on each call.
    return serial::exchange([&] { return sendOutput(device, ctx, crypt, control, param, command); },
                            [&] { return sendInput(device, ctx, crypt, control, param, reply); },
                            serial::kModulePauseMs);
}
