#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOH80FPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOH80FPMODULE_H

#include <string>

#include "COSAPI/fpmodule/FPAPI_SerialMOHG3FPModule.h"

// The serial host-matching module whose sensor is fixed: 16 images of 64 x 80 an
// enrolment, turned to 80 x 64 and scaled to 57 x 46 for the algorithm. Its decision
// data lives apart from that of the configurable modules.
class FPAPI_SerialMOH80FPModule : public FPAPI_SerialMOHG3FPModule {
  public:
    explicit FPAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule* transport,
                                       const MOHStorageRoots& roots = MOHStorageRoots());

  protected:
    std::string decisionDataPath() const override;
};

#endif
