// Stands in for the serial module transport in the binaries that link the key doubles.
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "tests/keydoubles/KeyScript.h"

namespace {

// Takes no parameter because the send operations below ignore theirs: whatever framing the caller
// built, a serial request shows just its kind, with empty prefixes and zeros elsewhere. A test
// therefore can't check serial framing through the recorded request.
keydouble::Framing serialFraming() {
    keydouble::Framing framing;
    framing.kind = "serial";
    return framing;
}

}  // namespace

BaseAPIEx_SerialFPModule::BaseAPIEx_SerialFPModule() {
    // Key and IV get separate zeroed buffers of the same size, owned by m_cryptParam, so a test
    // can make it the current channel key without filling it first.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialFPModule::~BaseAPIEx_SerialFPModule() = default;

// The script's answers come in order: there is nothing to read away.
COSAPI_RET BaseAPIEx_SerialFPModule::dropReply(void*, const _cosDeviceContext*, uint64_t) {
    // Returns without touching the script, so a call here neither adds to the recorded requests
    // nor uses up an answer meant for the next command.
    return cosret::DEV_TIMEOUT;
}

// The result is the script's answer to the output alone; a test that wants the following input to
// fail has to let this one succeed first.
COSAPI_RET BaseAPIEx_SerialFPModule::sendOutput(void* device, const _cosDeviceContext* ctx,
                                                const CmdCryptParam* crypt,
                                                const CmdControlParam* control,
                                                ProtocalParam_SerialFPModule*,
                                                const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, ctx, crypt, control,
                                   serialFraming(), command, nullptr);
}

COSAPI_RET BaseAPIEx_SerialFPModule::sendInput(void* device, const _cosDeviceContext* ctx,
                                               const CmdCryptParam* crypt,
                                               const CmdControlParam* control,
                                               ProtocalParam_SerialFPModule*, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, ctx, crypt, control,
                                   serialFraming(), nullptr, reply);
}

// Served as an ordinary input with no control parameter, so in the recorded requests it looks the
// same as a sendInput whose control is null, and it takes its own answer from the script.
COSAPI_RET BaseAPIEx_SerialFPModule::readOwedReply(void* device, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   ProtocalParam_SerialFPModule*, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, ctx, crypt, nullptr,
                                   serialFraming(), nullptr, reply);
}

// Module command sets can come through this overload too: their status is the low byte of the
// answer's status word, so the default 0x9000 gives status 0x00 and an answer made with
// module(0x05) gives 0x05.
COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                 const CmdCryptParam* crypt,
                                                 const CmdControlParam* control,
                                                 ProtocalParam_SerialFPModule*,
                                                 const CmdSet* command, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, ctx, crypt, control,
                                   serialFraming(), command, reply);
}

// The module command form is not a key command: the doubles do not serve it.
COSAPI_RET BaseAPIEx_SerialFPModule::sendCommand(void*, const _cosDeviceContext*,
                                                 const CmdCryptParam*, const CmdControlParam*,
                                                 ProtocalParam_SerialFPModule*,
                                                 const CmdSet_SModule*, CmdSet_SModule*,
                                                 RecvParser_SModule*) {
    // Fails before reaching the script: the request is not recorded, no answer is used up, and the
    // reply set and parser are left untouched.
    return cosret::NOT_SUPPORTED;
}
