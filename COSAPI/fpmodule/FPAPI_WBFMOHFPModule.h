#ifndef COSAPI_FPMODULE_FPAPI_WBFMOHFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOHFPMODULE_H

#include "COSAPI/fpmodule/WBFCaptureFPModule.h"

// Fingerprint operations of a USB capture module: frames and sensor
// operations only; matching is the caller's.
class FPAPI_WBFMOHFPModule : public WBFCaptureFPModule {
  public:
    // The core's flag byte changes nothing here.
    FPAPI_WBFMOHFPModule(BaseAPIEx_WBFKey* transport, unsigned char)
        : WBFCaptureFPModule(transport) {}
};

#endif
