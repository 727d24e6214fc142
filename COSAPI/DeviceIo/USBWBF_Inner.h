/*
 * Declares the internal helpers behind the USB access: error translation, interface claiming,
 * device lookup and single transfers. A connection claims an interface before the send and read
 * helpers use its handle, and releases it afterwards. The helpers report through DEVIO_RET, so
 * libusb codes stay below this layer.
 */
#ifndef COSAPI_DEVICEIO_USBWBF_INNER_H
#define COSAPI_DEVICEIO_USBWBF_INNER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

class USB_WBF_LIBUSB_DEVICE;

// Helpers of the USB access, shared by its source files.

DEVIO_RET USBWBF_Inner_Ret_Libusb2DeviceIo(int libusbError);

// On success or failure `*detachedInterface` tells whether a kernel driver was unbound; keep it
// with the handle, because the release call needs it to give the interface back.
DEVIO_RET USBWBF_Inner_claim_interface(libusb_device_handle* handle, uint8_t interfaceNumber,
                                       uint8_t* detachedInterface);
DEVIO_RET USBWBF_Inner_release_interface(libusb_device_handle* handle, uint8_t interfaceNumber,
                                         uint8_t* detachedInterface);

// 0 when (idVendor, idProduct) is one of the pairs.
DEVIO_RET USBWBF_Inner_IsEWalletDevice(const libusb_device_descriptor* descriptor,
                                       const uint16_t* vendorIds, const uint16_t* productIds,
                                       size_t pairCount);
// "bus:address:interface" in lower-case hex; `length` is the capacity in, the size out.
DEVIO_RET USBWBF_Inner_MakePath(libusb_device* device, uint8_t interfaceNumber, char* buffer,
                                size_t* length);
DEVIO_RET USBWBF_Inner_ComparePath(libusb_device* device, const char* path, uint16_t* vendorId,
                                   uint16_t* productId, uint8_t* interfaceNumber, uint8_t* bulkIn,
                                   uint8_t* bulkOut, uint8_t* interruptIn);
// The three arrays run in parallel, `pairCount` entries each: entry i holds one vendor, its
// product and the type listed for it.
DEVIO_RET USBWBF_Inner_EnumDevice_Ex(const uint16_t* vendorIds, const uint16_t* productIds,
                                     const int32_t* types, size_t pairCount, void* context,
                                     char* names, size_t* namesLength, size_t* count);

// The timeout applies to each transfer, not to the sum of them, and is cut further by the caller's
// deadline.
DEVIO_RET USBWBF_Inner_sendcmd_out(USB_WBF_LIBUSB_DEVICE* device, const unsigned char* out,
                                   size_t outLength, unsigned int timeout);
// `*inLength` is the capacity of `in` going in and the received size coming out; it changes only
// when the result is OK.
DEVIO_RET USBWBF_Inner_sendcmd_in(USB_WBF_LIBUSB_DEVICE* device, unsigned char* in,
                                  size_t* inLength, unsigned int timeout);
DEVIO_RET USBWBF_Inner_sendcmd_interrupt_in(USB_WBF_LIBUSB_DEVICE* device, unsigned char* in,
                                            size_t* inLength, unsigned int timeout);
DEVIO_RET USBWBF_Inner_SendCmd_Ex(USB_WBF_LIBUSB_DEVICE* device, const _deviceContext* control,
                                  const unsigned char* out, size_t outLength, unsigned char* in,
                                  size_t* inLength, uint8_t unused);

#endif
