/*
 * Carries the base class's match-on-chip steps over the module's transport. exchange picks a time
 * limit and reply room by step, and readState repeats a state request that came back with a CRC
 * error.
 */
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

constexpr uint64_t kStateTimeout = 2000;  // milliseconds
constexpr uint64_t kImageTimeout = 60000;

}  // namespace

FPAPI_CorbyModule::FPAPI_CorbyModule(BaseAPIEx_CorbyModule* transport)
    : MOCLinkFPModule(true), m_transport(transport) {}

// Calls FPAPI's version by name, bypassing one that MOCLinkFPModule may have.
COSAPI_RET FPAPI_CorbyModule::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    return FPAPI::calibrateFP(dev, ctx);
}

COSAPI_RET FPAPI_CorbyModule::exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                       unsigned char command, const Bytes& data, Bytes* reply) {
    const bool state = step == MOCStep::EnrollState || step == MOCStep::VerifyState;
    const _cosDeviceContext limited =
        BaseAPIEx::timedContext(ctx, state ? kStateTimeout : kImageTimeout);
    // State steps use 2000 ms and images 60000 ms; every other step keeps the caller's context.
    const _cosDeviceContext* used = state || step == MOCStep::Image ? &limited : ctx;
    ProtocalParam_CorbyModule param;
    if (step == MOCStep::BlockStep) {
        param.m_hasReplyLength = 1;
        param.m_replyLength = kBlockReplyLength;
    }
    return runCommand(command, data, reply, [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
        return m_transport->sendCommand(dev, used, m_transport->m_curCryptParam, nullptr, &param,
                                        &request, &answer);
    });
}

COSAPI_RET FPAPI_CorbyModule::readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                        Bytes* reply) {
    // Seeded with the CRC error so the loop runs at least once. Success or another error ends it;
    // after 11 damaged sends the CRC error is returned.
    COSAPI_RET ret = cosret::COMMAND_CRC_ERROR;
    for (unsigned send = 0; send < kMaxStateSends && ret == cosret::COMMAND_CRC_ERROR; ++send) {
        ret = MOCLinkFPModule::readState(dev, ctx, step, reply);
    }
    return ret;
}
