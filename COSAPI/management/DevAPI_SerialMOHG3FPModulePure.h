#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOHG3FPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOHG3FPMODULEPURE_H

#include "COSAPI/management/SerialModuleDevAPI.h"

// Raw access to the serial match-on-host G3 module, each command a plain exchange; its
// touch counts are the core's.
class DevAPI_SerialMOHG3FPModulePure : public SerialModuleDevAPI {
  public:
    DevAPI_SerialMOHG3FPModulePure(BaseAPIEx_SerialFPModule* baseAPI, unsigned long minEnrollCount,
                                   unsigned long maxEnrollCount);

  protected:
    unsigned long m_minEnrollCount;
    unsigned long m_maxEnrollCount;
};

#endif
