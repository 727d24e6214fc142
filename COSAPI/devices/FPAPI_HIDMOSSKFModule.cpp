/*
 * Cancels a running fingerprint operation with one command, instruction 0xF4.
 */
#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"

COSAPI_RET FPAPI_HIDMOSSKFModule::abortFP(void* device, const _cosDeviceContext* context) {
    return checkedCommand(device, context, KeyApdu::expect(0x80, 0xF4, 0, false), true, true);
}
