/*
 * Passes enrolment limits chosen by the caller on to its base instead of fixing them here.
 */
#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOHG3FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOHG3FPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOHG3FPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of the USB match-on-host G3 module.
class DevAPI_WBFMOHG3FPModule : public WBFHostMatchFull<DevAPI_WBFMOHG3FPModulePure> {
  public:
    // The minimum comes first, and both counts have the same type, so swapped arguments would
    // compile without complaint.
    DevAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType,
                            unsigned long minEnrollCount, unsigned long maxEnrollCount)
        : WBFHostMatchFull(baseAPI, cosType, minEnrollCount, maxEnrollCount) {}
};

#endif
