#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOHFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOHFPMODULE_H

#include <memory>

#include "COSAPI/fpmodule/WBFCaptureFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// Fingerprint operations of a capture module on a serial line: frames and sensor
// operations only; matching is the caller's.
class FPAPI_SerialMOHFPModule : public WBFCaptureFPModule {
  public:
    // The core's flag byte changes nothing here.
    FPAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule* transport, unsigned char)
        : WBFCaptureFPModule(std::make_unique<SerialModuleLink>(transport)) {}
};

#endif
