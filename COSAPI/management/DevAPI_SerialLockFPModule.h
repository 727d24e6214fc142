#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALLOCKFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALLOCKFPMODULE_H

#include "COSAPI/management/SerialLockModuleDevAPI.h"

// The first lock module on a serial line: it switches to its loader, erases its
// firmware, changes the baud rate of its line and passes raw packets through. It tells
// nothing about itself.
class DevAPI_SerialLockFPModule : public SerialLockModuleDevAPI {
  public:
    static constexpr unsigned int kMinBaud = 9600;
    static constexpr unsigned int kMaxBaud = 115200;

    explicit DevAPI_SerialLockFPModule(BaseAPIEx_SerialLockFPModule* baseAPI);

    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Only the rate is used, 9600 to 115200 in steps the module counts in 9600s; the
    // host side of the line stays as it is (the caller reconnects at the new rate).
    COSAPI_RET switchSerialParameter(void* dev, const _cosDeviceContext* ctx, unsigned int baud,
                                     unsigned char, unsigned char, unsigned char,
                                     unsigned char) override;
    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);
};

#endif
