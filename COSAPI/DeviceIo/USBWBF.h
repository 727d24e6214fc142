#ifndef COSAPI_DEVICEIO_USBWBF_H
#define COSAPI_DEVICEIO_USBWBF_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/DevFuncList.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

// USB access over libusb: the entries of the built-in device types.
extern "C" {
DEVIO_RET USBWBF_EnumDevice_RoroBootloader_Ex(void* context, char* names, size_t* namesLength,
                                              size_t* count);
DEVIO_RET USBWBF_EnumDevice_Common80_Ex(void* context, char* names, size_t* namesLength,
                                        size_t* count);
DEVIO_RET USBWBF_EnumDevice_TR387C_Ex(void* context, char* names, size_t* namesLength,
                                      size_t* count);
DEVIO_RET USBWBF_EnumDevice_Common96_Ex(void* context, char* names, size_t* namesLength,
                                        size_t* count);
DEVIO_RET USBWBF_EnumDevice_Common160_Ex(void* context, char* names, size_t* namesLength,
                                         size_t* count);
DEVIO_RET USBWBF_EnumDevice_Ex(void* context, char* names, size_t* namesLength, size_t* count);

DEVIO_RET USBWBF_Connect_Ex(const char* path, void* context, void** transportHandle);
DEVIO_RET USBWBF_DisConnect_Ex(void* transportHandle, void* context);
DEVIO_RET USBWBF_SendCmd_Ex(void* transportHandle, const _deviceContext* control,
                            const unsigned char* out, size_t outLength, unsigned char* in,
                            size_t* inLength);
DEVIO_RET USBWBF_Reset_Ex(void* transportHandle, void* context, unsigned char* buffer,
                          size_t* length);
}

extern const DevFuncList g_USBWBF_RoroBootloader_FuncList;
extern const DevFuncList g_USBWBF_Common80_FuncList;
extern const DevFuncList g_USBWBF_TR387C_FuncList;
extern const DevFuncList g_USBWBF_Common96_FuncList;
extern const DevFuncList g_USBWBF_Common160_FuncList;
extern const DevFuncList g_USBWBF_FuncList;

#endif
