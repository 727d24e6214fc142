#ifndef COSAPI_MANAGEMENT_DEVAPI_USBMOCKSPI_H
#define COSAPI_MANAGEMENT_DEVAPI_USBMOCKSPI_H

#include "COSAPI/api/DevAPI.h"

// The USB-to-SPI bridge of a test set-up. It offers no device management: the bridge's
// own operations belong to its SPI interface, which holds the connection's transport.
// It only lets a connection be made.
class DevAPI_USBMockSPI : public DevAPI {
  public:
    DevAPI_USBMockSPI() = default;
    ~DevAPI_USBMockSPI() override = default;

    // Always NOT_SUPPORTED, and nothing written.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Succeeds without a command.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
};

#endif
