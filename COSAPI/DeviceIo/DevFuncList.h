#ifndef COSAPI_DEVICEIO_DEVFUNCLIST_H
#define COSAPI_DEVICEIO_DEVFUNCLIST_H

#include <cstddef>

#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

// The five entry points of one transport, in this order (the record is copied whole).
struct DevFuncList {
    // Writes the devices' names one after another, each NUL-terminated; `namesLength` holds
    // the capacity on entry and the bytes used on return, `count` the number of devices.
    DEVIO_RET (*EnumDevice)(void* context, char* names, size_t* namesLength, size_t* count);
    DEVIO_RET (*Connect)(const char* name, void* context, void** transportHandle);
    DEVIO_RET (*DisConnect)(void* transportHandle, void* context);
    DEVIO_RET(*SendCmd)
    (void* transportHandle, const _deviceContext* control, const unsigned char* out,
     size_t outLength, unsigned char* in, size_t* inLength);
    DEVIO_RET (*Reset)(void* transportHandle, void* context, unsigned char* buffer, size_t* length);
};

#endif
