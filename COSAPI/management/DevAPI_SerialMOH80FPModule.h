/*
 * Adds the full host-matching device API to the raw MOH80 access class through the
 * WBFHostMatchFull template.
 */
#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOH80FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOH80FPMODULE_H

#include "COSAPI/management/DevAPI_SerialMOH80FPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of a serial MOH80 module.
class DevAPI_SerialMOH80FPModule : public WBFHostMatchFull<DevAPI_SerialMOH80FPModulePure> {
  public:
    // No enrolment counts are passed, unlike in the G3 module.
    DevAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule* baseAPI, _COSAPI_COSTYPE cosType)
        : WBFHostMatchFull(baseAPI, cosType) {}
};

#endif
