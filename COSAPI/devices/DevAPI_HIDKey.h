#ifndef COSAPI_DEVICES_DEVAPI_HIDKEY_H
#define COSAPI_DEVICES_DEVAPI_HIDKEY_H

#include "COSAPI/devices/HIDKeyDevAPI.h"

// Device interface of the HID keys (also the keyboard key): the serial number read and
// written, a challenge, and the raw pass-through.
class DevAPI_HIDKey : public HIDKeyDevAPI {
  public:
    explicit DevAPI_HIDKey(BaseAPIEx_HIDKey* transport);
    ~DevAPI_HIDKey() override = default;

    // The first 8 bytes of the serial-number field come from bytes 9 to 16 of 80 30.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // No size query: a buffer shorter than the challenge is BUFFER_TOO_SMALL.
    COSAPI_RET getChallenge(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                            unsigned long* length) override;
    // Further arguments: data, length.
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, ...) override;
    // At most 255 bytes: a short APDU has one length byte, and 00 there announces none.
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                       unsigned long length);
    // Further arguments: command, length, reply, reply length.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
};

#endif
