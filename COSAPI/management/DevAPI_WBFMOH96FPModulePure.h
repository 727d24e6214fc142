#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOH96FPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOH96FPMODULEPURE_H

#include "COSAPI/management/WBFHostMatchDevAPI.h"

// Raw access to a USB MOH96 match-on-host module.
class DevAPI_WBFMOH96FPModulePure : public WBFHostMatchDevAPI {
  public:
    explicit DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey* baseAPI);
};

#endif
