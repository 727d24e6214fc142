#include "COSAPI/api/DevAPI.h"

#include "COSAPI/DeviceIo/DeviceIo.h"

COSAPI_RET DevAPI::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    return COSCommon_DeviceIoRetConvert(DeviceIo_DisConnect_Ex(
        static_cast<DeviceIoHandle*>(dev), const_cast<_cosDeviceContext*>(ctx)));
}
