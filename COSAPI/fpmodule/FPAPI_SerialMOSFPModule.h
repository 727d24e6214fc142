#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOSFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOSFPMODULE_H

#include "COSAPI/fpmodule/WBFSensorFPModule.h"

// Fingerprint operations of a sensor module on a serial line: calibration, abort and
// the three raw sensor images; no frames and no sensor parameters.
class FPAPI_SerialMOSFPModule : public WBFSensorFPModule {
  public:
    explicit FPAPI_SerialMOSFPModule(BaseAPIEx_SerialFPModule* transport)
        : WBFSensorFPModule(transport, false) {}
};

#endif
