#ifndef COSAPI_CORES_SKFKEYCORES_H
#define COSAPI_CORES_SKFKEYCORES_H

#include "COSAPI/cores/DeviceCoreOf.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"

// Cores of the smart keys: each offers the key's fingerprint, device and SKF APIs over
// one transport of its kind of connection.

class BaseAPIEx_5813Talven;
class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;
class DevAPI_5813Talven;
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
class SKFAPI_5813Talven;
class SKFAPI_SKFSerial;
class SKFAPI_SKFUartUKey;
class TestAPI_5813Talven;

// The HID smart key, whose transport reads its reports as the row's report option says.
using SKFCore =
    DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_SKFKey, DevAPI_SKFKey, SKFAPI_SKFKey>;
using SKFMOSKeyCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOSSKFModule,
                                   DevAPI_SKFKey, SKFAPI_SKFKey>;
using SKFUKeyCore =
    DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
using SKFSerialCore = DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SKFSerial,
                                   DevAPI_SKFSerial, SKFAPI_SKFSerial>;
// The keys whose enrolments and matches are followed by worker threads.
using SKFAdvUKeyCore =
    DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFAdvUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
using SKFAdvSerialCore = DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SKFAdvSerial,
                                      DevAPI_SKFSerial, SKFAPI_SKFSerial>;

// The key on SPI needs a 200 ms pause after each reply before it takes the next command.
class SKFSPIKeyCore : public DeviceCoreOf<BaseAPIEx_SPIKey, CoreValues<>, FPAPI_SKFSPIKey,
                                          DevAPI_SKFSPIKey, SKFAPI_SKFSPIKey> {
  public:
    static constexpr unsigned long kReplyPauseMs = 200;

    explicit SKFSPIKeyCore(_COSAPI_COSTYPE type) : DeviceCoreOf(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
};

// The keys behind a UART in a USB bridge, with the fingerprint API `FP`: their frames
// travel cut into cascade packets.
template <typename FP>
class UartUKeyCoreOf : public DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FP, DevAPI_SKFUartUKey,
                                           SKFAPI_SKFUartUKey> {
  public:
    explicit UartUKeyCoreOf(_COSAPI_COSTYPE type) : UartUKeyCoreOf::DeviceCoreOf(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
};

using SKFUartUKeyCore = UartUKeyCoreOf<FPAPI_SKFUartUKey>;
using SKFAdvUartUKeyCore = UartUKeyCoreOf<FPAPI_SKFAdvUartUKey>;

// The TF-card crypto device: no fingerprints, but its own self-tests.
using Talven5813Core = DeviceCoreOf<BaseAPIEx_5813Talven, CoreValues<>, DevAPI_5813Talven,
                                    SKFAPI_5813Talven, TestAPI_5813Talven>;

#endif
