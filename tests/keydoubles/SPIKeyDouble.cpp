// Stands in for the SPI key transport in the binaries that link the key doubles.
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"
#include "tests/keydoubles/KeyScript.h"

namespace {

// Turns the caller's framing parameter into the plain record that the request keeps by value, so a
// test can still check it after the call has returned. A null param is allowed and leaves only the
// kind set, with empty prefixes and a timeout of 0.
keydouble::Framing spiFraming(const ProtocalParam_SPIKey* param) {
    keydouble::Framing framing;
    framing.kind = "spi";
    if (param == nullptr) {
        return framing;
    }
    // The prefixes are raw buffers, so each needs its length beside it; the SKF key tests expect
    // five bytes in both, V N R K and 0xC0.
    keydouble::copyPrefixes(framing, param->m_sendPrefix.get(), param->m_sendPrefixLen,
                            param->m_recvPrefix.get(), param->m_recvPrefixLen);
    framing.timeout = param->m_timeout;
    return framing;
}

}  // namespace

BaseAPIEx_SPIKey::BaseAPIEx_SPIKey() : BaseAPIEx_SPIKey(0) {}

BaseAPIEx_SPIKey::BaseAPIEx_SPIKey(unsigned long delayMs) : m_delay(delayMs) {
    // The trailing parentheses zero the buffer; without them its bytes would be indeterminate
    // until a key is written.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SPIKey::~BaseAPIEx_SPIKey() = default;

// The script's answers come in order: there is nothing to read away.
COSAPI_RET BaseAPIEx_SPIKey::dropReply(void*, const _cosDeviceContext*, uint64_t) {
    return cosret::DEV_TIMEOUT;
}

COSAPI_RET BaseAPIEx_SPIKey::sendCommand(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_SPIKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, context, crypt,
                                   control, spiFraming(param), command, reply);
}

// An output has no reply set, hence the null, yet the script still answers it: an output followed
// by an input makes two requests and needs two answers.
COSAPI_RET BaseAPIEx_SPIKey::sendOutput(void* device, const _cosDeviceContext* context,
                                        const CmdCryptParam* crypt, const CmdControlParam* control,
                                        ProtocalParam_SPIKey* param, const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, context, crypt, control,
                                   spiFraming(param), command, nullptr);
}

// There is no command to encode, so the recorded request has an empty apdu and carries the reply
// set's name as its cmdSet.
COSAPI_RET BaseAPIEx_SPIKey::sendInput(void* device, const _cosDeviceContext* context,
                                       const CmdCryptParam* crypt, const CmdControlParam* control,
                                       ProtocalParam_SPIKey* param, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, context, crypt, control,
                                   spiFraming(param), nullptr, reply);
}
