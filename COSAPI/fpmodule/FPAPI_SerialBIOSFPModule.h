#ifndef COSAPI_FPMODULE_FPAPI_SERIALBIOSFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALBIOSFPMODULE_H

#include "COSAPI/fpmodule/WBFSensorFPModule.h"

// Fingerprint operations of the serial modules of the BIOS family: calibration, abort
// and the three raw sensor images; every other operation is not supported.
class FPAPI_SerialBIOSFPModule : public WBFSensorFPModule {
  public:
    explicit FPAPI_SerialBIOSFPModule(BaseAPIEx_SerialFPModule* transport)
        : WBFSensorFPModule(transport, false) {}

    // Calibrates within the caller's own timeout.
    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;
};

#endif
