#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"

COSAPI_RET FPAPI_HIDMOSSKFModule::abortFP(void* device, const _cosDeviceContext* context) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    return command(device, context, KeyApdu::expect(0x80, 0xF4, 0, false), true, nullptr, true);
}
