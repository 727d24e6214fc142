#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOHFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOHFPMODULEPURE_H

#include "COSAPI/management/SerialModulePure.h"

// Raw access to a serial match-on-host or capture-only module.
class DevAPI_SerialMOHFPModulePure : public SerialModulePure {
  public:
    explicit DevAPI_SerialMOHFPModulePure(BaseAPIEx_SerialFPModule* baseAPI);
};

#endif
