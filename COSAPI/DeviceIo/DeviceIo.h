#ifndef COSAPI_DEVICEIO_DEVICEIO_H
#define COSAPI_DEVICEIO_DEVICEIO_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/DevFuncList.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

// A device type number; 0 marks a free slot and is never a valid type.
using _DEV_DEVTYPE = int32_t;

constexpr size_t kDeviceIoNameSize = 512;

// One enumerated device: its type and its NUL-terminated name (the rest zero).
struct DeviceIoEnumElement {
    _DEV_DEVTYPE devType;
    char name[kDeviceIoNameSize];
};

// A connection made by DeviceIo_Connect_Ex; freed by a successful DeviceIo_DisConnect_Ex.
struct DeviceIoHandle {
    _DEV_DEVTYPE devType;
    void* transportHandle;
    const DevFuncList* funcList;  // the table's list, not a copy
};

constexpr size_t kDevTypeSlots = 128;
constexpr size_t kFirstUserSlot = 32;

extern _DEV_DEVTYPE g_DevTypeList[kDevTypeSlots];
extern const DevFuncList* g_DevFuncLists[kDevTypeSlots];

extern "C" {
DEVIO_RET DeviceIo_EnumDevice_Ex(void* context, DeviceIoEnumElement* elements, size_t* count);
DEVIO_RET DeviceIo_Connect_Ex(const DeviceIoEnumElement* element, void* context,
                              DeviceIoHandle** handle);
DEVIO_RET DeviceIo_DisConnect_Ex(DeviceIoHandle* handle, void* context);
DEVIO_RET DeviceIo_SendCmd_Ex(DeviceIoHandle* handle, const _deviceContext* control,
                              const unsigned char* out, size_t outLength, unsigned char* in,
                              size_t* inLength);
DEVIO_RET DeviceIo_Reset_Ex(DeviceIoHandle* handle, void* context, unsigned char* buffer,
                            size_t* length);

DEVIO_RET DeviceIo_GetUserDevFuncList(_DEV_DEVTYPE type, DevFuncList* list);
DEVIO_RET DeviceIo_AddUserDeviceType(_DEV_DEVTYPE type, const DevFuncList* list);
DEVIO_RET DeviceIo_DeleteUserDeviceType(_DEV_DEVTYPE type);
}

#endif
