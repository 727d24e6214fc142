// Stands in for the USB key transport in the binaries that link the key doubles.
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/keydoubles/KeyScript.h"

namespace {

// Takes a snapshot of the framing for the recorded request. With a null param it returns early,
// since the prefixes and the write wait are read through that pointer; the record then has the
// kind, empty prefixes and a write wait of 0.
keydouble::Framing wbfFraming(const ProtocalParam_WBFKey* param) {
    keydouble::Framing framing;
    framing.kind = "wbf";
    if (param == nullptr) {
        return framing;
    }
    keydouble::copyPrefixes(framing, param->m_sendPrefix.get(), param->m_sendPrefixLen,
                            param->m_recvPrefix.get(), param->m_recvPrefixLen);
    // The wait is only recorded for tests to check; nothing in this double sleeps for it.
    framing.writeWait = param->m_writeWait;
    return framing;
}

}  // namespace

BaseAPIEx_WBFKey::BaseAPIEx_WBFKey() : BaseAPIEx_WBFKey(0) {}

// The delay is stored but no method here reads it, so a transport built with a long delay answers
// as fast as one built with 0.
BaseAPIEx_WBFKey::BaseAPIEx_WBFKey(unsigned long delay) : m_delay(delay) {
    // Zeroed by the trailing parentheses, so the key and IV have known contents even when a test
    // selects m_cryptParam without setting a channel key.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_WBFKey::~BaseAPIEx_WBFKey() = default;

// A null context is passed on as it is. It matters for a silent answer: with a context the call
// ends at that context's timeout, without one it blocks until the script is released, which the
// key tests do in TearDown.
COSAPI_RET BaseAPIEx_WBFKey::sendCommand(void* device, const _cosDeviceContext* ctx,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_WBFKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, ctx, crypt, control,
                                   wbfFraming(param), command, reply);
}

// Counts as a request of its own in the script, so a test that waits for a number of requests must
// count the output and its later input separately.
COSAPI_RET BaseAPIEx_WBFKey::sendOutput(void* device, const _cosDeviceContext* ctx,
                                        const CmdCryptParam* crypt, const CmdControlParam* control,
                                        ProtocalParam_WBFKey* param, const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, ctx, crypt, control,
                                   wbfFraming(param), command, nullptr);
}

COSAPI_RET BaseAPIEx_WBFKey::sendInput(void* device, const _cosDeviceContext* ctx,
                                       const CmdCryptParam* crypt, const CmdControlParam* control,
                                       ProtocalParam_WBFKey* param, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, ctx, crypt, control,
                                   wbfFraming(param), nullptr, reply);
}

// Takes no control parameter, so null stands in for it. The script sees a plain input and gives
// its next answer, which means a test has to push the owed reply like any other.
COSAPI_RET BaseAPIEx_WBFKey::readOwedReply(void* device, const _cosDeviceContext* ctx,
                                           const CmdCryptParam* crypt, ProtocalParam_WBFKey* param,
                                           CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, ctx, crypt, nullptr,
                                   wbfFraming(param), nullptr, reply);
}

// The scripted key answers every request at once: no reply is ever owed or left waiting.
COSAPI_RET BaseAPIEx_WBFKey::dropReply(void*, const _cosDeviceContext*, uint64_t) {
    // A timeout here tells the caller that no reply arrived to be dropped; it comes back at once,
    // whatever timeout the context holds.
    return cosret::DEV_TIMEOUT;
}
