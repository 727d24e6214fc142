#ifndef COSAPI_FPMODULE_FPAPI_WBFMOSFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOSFPMODULE_H

#include "COSAPI/fpmodule/WBFSensorFPModule.h"

// Fingerprint operations of a USB sensor module: calibration, abort and the three raw
// sensor images; no frames and no sensor parameters.
class FPAPI_WBFMOSFPModule : public WBFSensorFPModule {
  public:
    explicit FPAPI_WBFMOSFPModule(BaseAPIEx_WBFKey* transport)
        : WBFSensorFPModule(transport, false) {}
};

#endif
