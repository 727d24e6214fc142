#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOHG3FPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOHG3FPMODULEPURE_H

#include "COSAPI/management/WBFHostMatchDevAPI.h"

// Raw access to the USB match-on-host G3 module; its touch counts are the core's.
class DevAPI_WBFMOHG3FPModulePure : public WBFHostMatchDevAPI {
  public:
    DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey* baseAPI, unsigned long minEnrollCount,
                                unsigned long maxEnrollCount);

    COSAPI_RET fpModuleToLoader_v2(void* dev, const _cosDeviceContext* ctx);

  protected:
    unsigned long m_minEnrollCount;
    unsigned long m_maxEnrollCount;
};

#endif
