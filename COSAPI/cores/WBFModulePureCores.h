#ifndef COSAPI_CORES_WBFMODULEPURECORES_H
#define COSAPI_CORES_WBFMODULEPURECORES_H

#include "COSAPI/CommonCore.h"

// Cores of the modules on the USB module transport that offer raw device access and
// the self-tests but no fingerprint API.

class WBFMOCFPModulePureCore : public CommonCore {
  public:
    explicit WBFMOCFPModulePureCore(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

class WBFMOHFPModulePureCore : public CommonCore {
  public:
    explicit WBFMOHFPModulePureCore(_COSAPI_COSTYPE type) : CommonCore(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
};

class WBFMOH96FPModulePureCore : public CommonCore {
  public:
    WBFMOH96FPModulePureCore(_COSAPI_COSTYPE type, unsigned long delay)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

class WBFMOH160FPModulePureCore : public CommonCore {
  public:
    explicit WBFMOH160FPModulePureCore(_COSAPI_COSTYPE type) : CommonCore(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
};

class WBFMOSFPModulePureCore : public CommonCore {
  public:
    explicit WBFMOSFPModulePureCore(_COSAPI_COSTYPE type) : CommonCore(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
};

#endif
