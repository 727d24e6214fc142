/*
 * Passes commands to the device and takes whatever one read brings as the reply, since no length
 * or end mark is looked for. receive limits that read to the room in the reply set, whereas
 * dropReply, which has no set to fill, offers the whole work buffer. sendCommand places the write
 * and the read inside exchangeInStep; sendOutput and sendInput do not, so their callers look after
 * the step themselves.
 */
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"

#include "COSAPI/protocol/SerialLink.h"

BaseAPIEx_SerialSimple::BaseAPIEx_SerialSimple() {
    m_protocal = new CmdProtocal_SerialSimple();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialSimple::~BaseAPIEx_SerialSimple() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialSimple::sendOutput(void* device, const _cosDeviceContext* ctx,
                                              const CmdCryptParam* crypt, const CmdControlParam*,
                                              ProtocalParam_SerialSimple* param,
                                              const CmdSet* command) {
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialSimple::sendInput(void* device, const _cosDeviceContext* ctx,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_SerialSimple* param, CmdSet* reply) {
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_SerialSimple::receive(void* device, const _cosDeviceContext* ctx,
                                           const CmdCryptParam* crypt,
                                           ProtocalParam_SerialSimple* param, CmdSet* reply,
                                           protocol::ReplyFor role) {
    // Checked before the helper is called because the next statement already reads a field of the
    // set.
    if (reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Copied by value into the lambda, so the limit stays the capacity on entry whatever happens
    // to the set later. With a capacity of 64, a 10-byte reply gives an end of 10.
    const unsigned long want = reply->m_inDataLen;
    return serial::receiveFrame(
        m_protocal, device, ctx, crypt, param, reply, nullptr,
        [want](serial::Reader& reader, unsigned long* end) { return reader.read(0, want, end); },
        *this, role);
}

COSAPI_RET BaseAPIEx_SerialSimple::dropReply(void* device, const _cosDeviceContext* ctx,
                                             uint64_t waitMs) {
    // Asking for less than the reply holds could leave its tail on the line, where it would pass
    // for the start of the next reply; hence the largest read the buffer allows.
    return serial::dropFrame(device, ctx, waitMs, [](serial::Reader& reader, unsigned long* end) {
        return reader.read(0, protocol::kWorkBufferSize, end);
    });
}

COSAPI_RET BaseAPIEx_SerialSimple::sendCommand(void* device, const _cosDeviceContext* ctx,
                                               const CmdCryptParam* crypt, const CmdControlParam*,
                                               ProtocalParam_SerialSimple* param,
                                               const CmdSet* command, CmdSet* reply) {
    return serial::exchangeInStep(
        *this, device, ctx, [&] { return sendOutput(device, ctx, crypt, nullptr, param, command); },
        [&] { return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Exchange); }, 0);
}
