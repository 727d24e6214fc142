/*
 * Carries the base class's match-on-chip steps to a HID module. Limits take two routes: an image
 * gets a timed context, while the match state and the abort set one in the protocol parameter.
 */
#include "COSAPI/fpmodule/FPAPI_HIDMOCFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

constexpr uint64_t kImageTimeout = 60000;        // milliseconds
constexpr unsigned long kMatchStateLimit = 900;  // milliseconds
constexpr unsigned long kAbortLimit = 1000;      // milliseconds

}  // namespace

FPAPI_HIDMOCFPModule::FPAPI_HIDMOCFPModule(BaseAPIEx_HIDKey* transport)
    : MOCLinkFPModule(false), m_transport(transport) {}

// Asks the transport's m_feature on each call, so a later change of it takes effect.
bool FPAPI_HIDMOCFPModule::listMatchAllowed() const {
    return moc::listMatchAllowed(m_transport->m_feature);
}

COSAPI_RET FPAPI_HIDMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                          unsigned char command, const Bytes& data, Bytes* reply) {
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, kImageTimeout);
    const _cosDeviceContext* used = step == MOCStep::Image ? &limited : ctx;
    ProtocalParam_HIDKey param;
    // VerifyState sends 900 and Abort 1000, both with the caller's context; other steps,
    // EnrollState included, leave the parameter's default.
    if (step == MOCStep::VerifyState) {
        param.m_timeout = kMatchStateLimit;
    } else if (step == MOCStep::Abort) {
        param.m_timeout = kAbortLimit;
    }
    return runCommand(command, data, reply, [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
        return m_transport->sendCommand(dev, used, m_transport->m_curCryptParam, nullptr, &param,
                                        &request, &answer);
    });
}
