/*
 * Sends the calibrate command without a payload once guard() passes; the reply's content is
 * dropped, only the status returns.
 */
#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"

COSAPI_RET FPAPI_SerialBIOSFPModule::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return command(dev, ctx, moc::kCmdCalibrate, nullptr, 0, reply);
}
