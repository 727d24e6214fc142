#ifndef COSAPI_DEVICES_DEVAPI_SKFKEYS_H
#define COSAPI_DEVICES_DEVAPI_SKFKEYS_H

#include "COSAPI/devices/SKFKeyDevAPI.h"
#include "COSAPI/devices/SKFKeyLinks.h"

// The device interfaces of the SKF keys, one class per kind of key connection.

class DevAPI_SKFKey : public SKFKeyDevAPI<skf_key::HIDLink> {
  public:
    using SKFKeyDevAPI::SKFKeyDevAPI;
};

class DevAPI_SKFSPIKey : public SKFKeyDevAPI<skf_key::SPILink> {
  public:
    using SKFKeyDevAPI::SKFKeyDevAPI;

    // The work of clearCOS.
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx) { return eraseCOS(dev, ctx); }
};

class DevAPI_SKFSerial : public SKFKeyDevAPI<skf_key::SerialLink> {
  public:
    using SKFKeyDevAPI::SKFKeyDevAPI;
};

class DevAPI_SKFUKey : public SKFKeyDevAPI<skf_key::UKeyLink> {
  public:
    using SKFKeyDevAPI::SKFKeyDevAPI;
};

class DevAPI_SKFUartUKey : public SKFKeyDevAPI<skf_key::UartUKeyLink> {
  public:
    using SKFKeyDevAPI::SKFKeyDevAPI;
};

#endif
