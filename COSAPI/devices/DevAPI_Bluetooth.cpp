/*
 * Forwards the caller's variable arguments to the shared pass-through with the Bluetooth protocol
 * parameters.
 */
#include "COSAPI/devices/DevAPI_Bluetooth.h"

COSAPI_RET BluetoothDevAPI::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const COSAPI_RET ret = passThrough<ProtocalParam_Bluetooth>(dev, ctx, args);
    va_end(args);
    return ret;
}
