#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"

namespace {

constexpr unsigned char kCmdCalibrate = 0x40;

}  // namespace

COSAPI_RET FPAPI_SerialBIOSFPModule::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return command(dev, ctx, kCmdCalibrate, nullptr, 0, reply);
}
