#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOHFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOHFPMODULEPURE_H

#include "COSAPI/management/WBFHostMatchDevAPI.h"

// Raw access to a USB MOH match-on-host module.
class DevAPI_WBFMOHFPModulePure : public WBFHostMatchDevAPI {
  public:
    explicit DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey* baseAPI);
};

#endif
