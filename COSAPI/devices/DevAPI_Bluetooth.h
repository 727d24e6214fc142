#ifndef COSAPI_DEVICES_DEVAPI_BLUETOOTH_H
#define COSAPI_DEVICES_DEVAPI_BLUETOOTH_H

#include "COSAPI/devices/InfoLessDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"

// The device interface of the Bluetooth devices: a raw pass-through of the caller's
// bytes and nothing else.
class BluetoothDevAPI : public InfoLessDevAPI<BaseAPIEx_Bluetooth> {
  public:
    ~BluetoothDevAPI() override = default;

    // Command, length, reply buffer, reply length (in and out).
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    explicit BluetoothDevAPI(BaseAPIEx_Bluetooth* transport) : InfoLessDevAPI(transport) {}
};

class DevAPI_BluetoothKeyboard : public BluetoothDevAPI {
  public:
    explicit DevAPI_BluetoothKeyboard(BaseAPIEx_Bluetooth* transport)
        : BluetoothDevAPI(transport) {}
};

class DevAPI_BluetoothPrinter : public BluetoothDevAPI {
  public:
    explicit DevAPI_BluetoothPrinter(BaseAPIEx_Bluetooth* transport) : BluetoothDevAPI(transport) {}
};

#endif
