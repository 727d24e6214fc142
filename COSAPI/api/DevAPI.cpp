#include "COSAPI/api/DevAPI.h"

// The I/O layer's close; its context argument is passed through untouched.
extern "C" uint32_t DeviceIo_DisConnect_Ex(void* handle, void* context);

COSAPI_RET DevAPI::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    return COSCommon_DeviceIoRetConvert(
        DeviceIo_DisConnect_Ex(dev, const_cast<_cosDeviceContext*>(ctx)));
}
