#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOH80FPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOH80FPMODULEPURE_H

#include "COSAPI/management/SerialModuleDevAPI.h"

// Raw access to a serial MOH80 module: device information, to-loader, firmware clear
// (with the MOH80 guard block) and raw commands, each a plain exchange.
class DevAPI_SerialMOH80FPModulePure : public SerialModuleDevAPI {
  public:
    explicit DevAPI_SerialMOH80FPModulePure(BaseAPIEx_SerialFPModule* baseAPI);
};

#endif
