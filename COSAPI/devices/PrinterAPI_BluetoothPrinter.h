#ifndef COSAPI_DEVICES_PRINTERAPI_BLUETOOTHPRINTER_H
#define COSAPI_DEVICES_PRINTERAPI_BLUETOOTHPRINTER_H

#include <memory>

#include "COSAPI/api/PrinterAPI.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

class BaseAPIEx_Bluetooth;

// The Bluetooth printer's settings: a configuration text goes out in one module
// command; reading it back is not offered.
class PrinterAPI_BluetoothPrinter : public PrinterAPI {
  public:
    explicit PrinterAPI_BluetoothPrinter(BaseAPIEx_Bluetooth* transport);
    ~PrinterAPI_BluetoothPrinter() override = default;
    PrinterAPI_BluetoothPrinter(const PrinterAPI_BluetoothPrinter&) = delete;
    PrinterAPI_BluetoothPrinter& operator=(const PrinterAPI_BluetoothPrinter&) = delete;

    // `config` is NUL-terminated; its characters go out without the NUL. A null or
    // empty text is ARGUMENTBAD. The result is the printer's status, mapped.
    COSAPI_RET setPrinterConfig(void* dev, const _cosDeviceContext* ctx,
                                const char* config) override;

  protected:
    BaseAPIEx_Bluetooth* m_baseAPI;
    std::unique_ptr<RecvParser_SModule> m_parser;
};

#endif
