/*
 * Sends start commands through the plain link m_link, and leaves the other steps to the base
 * class's exchange().
 */
#include "COSAPI/fpmodule/FPAPI_SerialMOCAdvFPModule.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

COSAPI_RET FPAPI_SerialMOCAdvFPModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                                MOCStep step, unsigned char command,
                                                const Bytes& data, Bytes* reply) {
    if (step != MOCStep::Start) {
        return FPAPI_SerialMOCFPModule::exchange(dev, ctx, step, command, data, reply);
    }
    return runCommand(command, data, reply, [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
        // The pause sits inside the sender, directly before the write; a start step with a
        // different command goes out without delay.
        if (command == moc::kCmdEnroll) {
            CommUtil_Sleep(kEnrollSettle);
        }
        return m_link->sendCommand(dev, ctx, &request, &answer);
    });
}
