#ifndef COSAPI_DEVICES_DEVAPI_HIDLEGACYKEY_H
#define COSAPI_DEVICES_DEVAPI_HIDLEGACYKEY_H

#include "COSAPI/devices/HIDKeyDevAPI.h"

// Device interface of the legacy HID keys: one-byte report prefixes, short APDUs, and
// the serial number handed out as text.
class DevAPI_HIDLegacyKey : public HIDKeyDevAPI {
  public:
    explicit DevAPI_HIDLegacyKey(BaseAPIEx_HIDKey* transport);
    ~DevAPI_HIDLegacyKey() override = default;

    // The serial-number field holds bytes 9 to 16 of 80 30 as 16 upper-case hexadecimal
    // characters and a zero byte.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: command, length, reply, reply length.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
};

#endif
