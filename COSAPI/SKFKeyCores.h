#ifndef COSAPI_SKFKEYCORES_H
#define COSAPI_SKFKEYCORES_H

#include "COSAPI/SKFKeyCoreOf.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"

// Cores of the smart keys: each offers the key's fingerprint, device and SKF APIs over
// one transport of its kind of connection.

class DevAPI_SKFKey;
class DevAPI_SKFSPIKey;
class DevAPI_SKFSerial;
class DevAPI_SKFUKey;
class DevAPI_SKFUartUKey;
class FPAPI_HIDMOSSKFModule;
class FPAPI_SKFAdvSerial;
class FPAPI_SKFAdvUKey;
class FPAPI_SKFAdvUartUKey;
class FPAPI_SKFKey;
class FPAPI_SKFSPIKey;
class FPAPI_SKFSerial;
class FPAPI_SKFUKey;
class FPAPI_SKFUartUKey;
class SKFAPI_SKFSerial;
class SKFAPI_SKFUartUKey;

using SKFMOSKeyCore =
    SKFKeyCoreOf<skf_core::HIDKey, FPAPI_HIDMOSSKFModule, DevAPI_SKFKey, SKFAPI_SKFKey>;
using SKFUKeyCore = SKFKeyCoreOf<skf_core::UsbKey, FPAPI_SKFUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
using SKFUartUKeyCore =
    SKFKeyCoreOf<skf_core::UartUsbKey, FPAPI_SKFUartUKey, DevAPI_SKFUartUKey, SKFAPI_SKFUartUKey>;
using SKFSerialCore =
    SKFKeyCoreOf<skf_core::SerialKey, FPAPI_SKFSerial, DevAPI_SKFSerial, SKFAPI_SKFSerial>;
using SKFSPIKeyCore =
    SKFKeyCoreOf<skf_core::SPIKey, FPAPI_SKFSPIKey, DevAPI_SKFSPIKey, SKFAPI_SKFSPIKey>;
// The keys whose enrolments and matches are followed by worker threads.
using SKFAdvUKeyCore =
    SKFKeyCoreOf<skf_core::UsbKey, FPAPI_SKFAdvUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
using SKFAdvUartUKeyCore = SKFKeyCoreOf<skf_core::UartUsbKey, FPAPI_SKFAdvUartUKey,
                                        DevAPI_SKFUartUKey, SKFAPI_SKFUartUKey>;
using SKFAdvSerialCore =
    SKFKeyCoreOf<skf_core::SerialKey, FPAPI_SKFAdvSerial, DevAPI_SKFSerial, SKFAPI_SKFSerial>;

// The HID smart key, whose transport reads its reports as the row's report option says.
class SKFCore : public SKFKeyCoreOf<skf_core::HIDKey, FPAPI_SKFKey, DevAPI_SKFKey, SKFAPI_SKFKey> {
  public:
    SKFCore(_COSAPI_COSTYPE type, unsigned char reportOption)
        : SKFKeyCoreOf(type), m_reportOption(reportOption) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;

  private:
    unsigned char m_reportOption;
};

// The TF-card crypto device: no fingerprints, but its own self-tests.
class Talven5813Core : public CommonCore {
  public:
    explicit Talven5813Core(_COSAPI_COSTYPE type) : CommonCore(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getSKFAPI(SKFAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
};

#endif
