/*
 * Runs match-on-chip commands over a serial transport, with a time limit chosen by step.
 * exchange() gives runCommand() a sender that uses the transport's own sendCommand(). readState()
 * either falls back to the base class or, for a module that reports by itself, only reads input
 * through m_link. Both routes end at the same transport object.
 */
#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

// Transfer time limit of each step in milliseconds; 0 keeps the caller's context.
uint64_t stepTimeout(MOCStep step) {
    switch (step) {
        case MOCStep::Start:
        case MOCStep::SlotTable:
        case MOCStep::SysParam:
            return 300;
        case MOCStep::EnrollState:
        case MOCStep::VerifyState:
            return 800;
        case MOCStep::Abort:
            return 500;
        case MOCStep::Calibrate:
            return 5000;
        case MOCStep::Image:
            return 60000;
        case MOCStep::Delete:
        case MOCStep::BlockPrepare:
        case MOCStep::BlockStep:
            break;
    }
    return 0;
}

}  // namespace

// m_transport is a plain pointer that this class doesn't delete, so the transport must outlive the
// module object.
FPAPI_SerialMOCFPModule::FPAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule* transport)
    : MOCLinkFPModule(true),
      m_transport(transport),
      m_link(std::make_unique<SerialModuleLink>(transport)) {}

bool FPAPI_SerialMOCFPModule::listMatchAllowed() const {
    return moc::listMatchAllowed(m_transport->m_feature);
}

COSAPI_RET FPAPI_SerialMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                             unsigned char command, const Bytes& data,
                                             Bytes* reply) {
    const uint64_t timeout = stepTimeout(step);
    // The limited copy is made for each step but used only when the step has a limit: Calibrate
    // runs with 5000 ms, Delete with the caller's ctx itself.
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, timeout);
    const _cosDeviceContext* used = timeout != 0 ? &limited : ctx;
    ProtocalParam_SerialFPModule param;
    return runCommand(command, data, reply, [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
        return m_transport->sendCommand(dev, used, m_transport->m_curCryptParam, nullptr, &param,
                                        &request, &answer, m_readyMarker);
    });
}

COSAPI_RET FPAPI_SerialMOCFPModule::readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                              Bytes* reply) {
    if (m_transport->m_feature == nullptr || m_transport->m_feature->m_reportState == 0) {
        return MOCLinkFPModule::readState(dev, ctx, step, reply);
    }
    // No command is written on this path; sendInput() waits under a limit of 4000 ms, not the 800
    // ms that exchange() gives a state step.
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, kReportWait);
    return moc::takeReply(
        reply, [&](CmdSet_SModule& answer) { return m_link->sendInput(dev, &limited, &answer); });
}
