#ifndef COSAPI_MANAGEMENT_DEVAPI_CORBYMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_CORBYMODULEPURE_H

#include "COSAPI/management/ModuleDevAPI.h"
#include "COSAPI/management/RawModuleAccess.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"

// The module device API behind the Corby module's mass-storage interface.
using CorbyModuleDevAPI = ModuleDevAPI<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule>;

// Raw access to a Corby module: raw module packets only, in one command-set type.
class DevAPI_CorbyModulePure : public RawModuleAccess<CorbyModuleDevAPI> {
  public:
    explicit DevAPI_CorbyModulePure(BaseAPIEx_CorbyModule* baseAPI);

    // Always NOT_SUPPORTED.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

  protected:
    DevAPI_CorbyModulePure(BaseAPIEx_CorbyModule* baseAPI, const WBFDevInfoRules& rules);
};

#endif
