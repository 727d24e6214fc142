#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOH96FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOH96FPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of a USB MOH96 match-on-host module.
class DevAPI_WBFMOH96FPModule : public WBFHostMatchFull<DevAPI_WBFMOH96FPModulePure> {
  public:
    DevAPI_WBFMOH96FPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType)
        : WBFHostMatchFull(baseAPI, cosType) {}
};

#endif
