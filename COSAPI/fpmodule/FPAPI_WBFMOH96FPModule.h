#ifndef COSAPI_FPMODULE_FPAPI_WBFMOH96FPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOH96FPMODULE_H

#include "COSAPI/fpmodule/WBFCaptureFPModule.h"

// Fingerprint operations of a USB capture module of the 96 family: frames and sensor
// operations only; matching is the caller's.
class FPAPI_WBFMOH96FPModule : public WBFCaptureFPModule {
  public:
    using WBFCaptureFPModule::WBFCaptureFPModule;
};

#endif
