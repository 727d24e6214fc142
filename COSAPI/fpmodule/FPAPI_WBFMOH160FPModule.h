#ifndef COSAPI_FPMODULE_FPAPI_WBFMOH160FPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOH160FPMODULE_H

#include "COSAPI/fpmodule/WBFCaptureFPModule.h"

// Fingerprint operations of a USB capture module of the 160 family: frames and sensor
// operations only; matching is the caller's.
class FPAPI_WBFMOH160FPModule : public WBFCaptureFPModule {
  public:
    using WBFCaptureFPModule::WBFCaptureFPModule;
};

#endif
