#ifndef COSAPI_DEVICES_DEVAPI_MODULEKEY_H
#define COSAPI_DEVICES_DEVAPI_MODULEKEY_H

#include "COSAPI/devices/HIDKeyDevAPI.h"

// Device interface of the HID fingerprint module key: COS version, serial number and
// version text, one command each.
class DevAPI_ModuleKey : public HIDKeyDevAPI {
  public:
    explicit DevAPI_ModuleKey(BaseAPIEx_HIDKey* transport);
    ~DevAPI_ModuleKey() override = default;

    // Fills the fields in the order COS version, serial number, version text; the first
    // failure ends the call and leaves the fields filled before it.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;

  private:
    COSAPI_RET readCOSVersion(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readSerialNumber(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readVersionText(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET read(void* dev, const _cosDeviceContext* ctx, unsigned char cla, unsigned char ins,
                    KeyReply* reply);
};

#endif
