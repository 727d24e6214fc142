#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOH160FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOH160FPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of a USB MOH160 match-on-host module.
class DevAPI_WBFMOH160FPModule : public WBFHostMatchFull<DevAPI_WBFMOH160FPModulePure> {
  public:
    DevAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType)
        : WBFHostMatchFull(baseAPI, cosType) {}
};

#endif
