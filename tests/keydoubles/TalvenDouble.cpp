// Stands in for the TF-card crypto device's transport in the binaries that link the key
// doubles.
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"
#include "tests/keydoubles/KeyScript.h"

namespace {

// Accepts a null param, in which case the record holds the kind and its zero defaults. The kind is
// what tells these requests apart from the other transports' when a test looks at the framing.
keydouble::Framing talvenFraming(const ProtocalParam_5813Talven* param) {
    keydouble::Framing framing;
    framing.kind = "talven";
    if (param != nullptr) {
        framing.sequence = param->m_sequence;
        framing.frameKind = param->m_frameKind;
    }
    return framing;
}

}  // namespace

// Unlike the SPI, serial and USB doubles, this constructor's body allocates no key or IV buffers.
BaseAPIEx_5813Talven::BaseAPIEx_5813Talven() = default;

BaseAPIEx_5813Talven::~BaseAPIEx_5813Talven() = default;

// The transport passes itself along, so with several transports in one test the recorded request
// shows which of them sent the command. The caller's crypt pointer is handed on as it came, which
// lets a test see whether a channel key was passed or null.
COSAPI_RET BaseAPIEx_5813Talven::sendCommand(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt,
                                             const CmdControlParam* control,
                                             ProtocalParam_5813Talven* param, const CmdSet* command,
                                             CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, context, crypt,
                                   control, talvenFraming(param), command, reply);
}

// The null reply means that only the returned code tells the caller how the output went; data in
// the scripted answer has nowhere to go.
COSAPI_RET BaseAPIEx_5813Talven::sendOutput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt,
                                            const CmdControlParam* control,
                                            ProtocalParam_5813Talven* param,
                                            const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, context, crypt, control,
                                   talvenFraming(param), command, nullptr);
}

// The null command marks a pure read: the request is recorded without command bytes, and the
// script's answer goes into the caller's reply set.
COSAPI_RET BaseAPIEx_5813Talven::sendInput(void* device, const _cosDeviceContext* context,
                                           const CmdCryptParam* crypt,
                                           const CmdControlParam* control,
                                           ProtocalParam_5813Talven* param, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, context, crypt, control,
                                   talvenFraming(param), nullptr, reply);
}
