#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOH160FPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOH160FPMODULEPURE_H

#include "COSAPI/management/WBFHostMatchDevAPI.h"

// Raw access to a USB MOH160 match-on-host module.
class DevAPI_WBFMOH160FPModulePure : public WBFHostMatchDevAPI {
  public:
    explicit DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey* baseAPI);
};

#endif
