#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOHFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOHFPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/management/WBFHostMatchFull.h"

// Full device API of a USB MOH match-on-host module.
class DevAPI_WBFMOHFPModule : public WBFHostMatchFull<DevAPI_WBFMOHFPModulePure> {
  public:
    DevAPI_WBFMOHFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType)
        : WBFHostMatchFull(baseAPI, cosType) {}
};

#endif
