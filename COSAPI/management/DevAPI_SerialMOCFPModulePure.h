#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOCFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOCFPMODULEPURE_H

#include "COSAPI/management/SerialModulePure.h"

// Raw access to a serial match-on-chip module.
class DevAPI_SerialMOCFPModulePure : public SerialModulePure {
  public:
    explicit DevAPI_SerialMOCFPModulePure(BaseAPIEx_SerialFPModule* baseAPI);
};

#endif
