#ifndef COSAPI_MANAGEMENT_TESTAPI_CORBYMODULE_H
#define COSAPI_MANAGEMENT_TESTAPI_CORBYMODULE_H

#include "COSAPI/management/ModuleTestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"

// Self-tests of a Corby module, which always takes the device check.
class TestAPI_CorbyModule : public ModuleTestAPI<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule> {
  public:
    explicit TestAPI_CorbyModule(BaseAPIEx_CorbyModule* baseAPI) : ModuleTestAPI(baseAPI) {}

  protected:
    bool offersSelfCheck() const override { return true; }
};

#endif
