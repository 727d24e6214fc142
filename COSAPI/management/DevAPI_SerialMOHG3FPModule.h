/*
 * Adds the full host-matching device API to the raw G3 access class, with enrolment counts chosen
 * by whoever creates the object.
 */
#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOHG3FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOHG3FPMODULE_H

#include "COSAPI/management/DevAPI_SerialMOHG3FPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of the serial match-on-host G3 module.
class DevAPI_SerialMOHG3FPModule : public WBFHostMatchFull<DevAPI_SerialMOHG3FPModulePure> {
  public:
    // The counts go on as minimum, then maximum; both are unsigned long, so a swap would compile
    // unnoticed.
    DevAPI_SerialMOHG3FPModule(BaseAPIEx_SerialFPModule* baseAPI, _COSAPI_COSTYPE cosType,
                               unsigned long minEnrollCount, unsigned long maxEnrollCount)
        : WBFHostMatchFull(baseAPI, cosType, minEnrollCount, maxEnrollCount) {}
};

#endif
