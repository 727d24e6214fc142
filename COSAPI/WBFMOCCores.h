#ifndef COSAPI_WBFMOCCORES_H
#define COSAPI_WBFMOCCORES_H

#include "COSAPI/CommonCore.h"

// Cores of the match-on-chip modules on the USB module transport. Each hands out a
// new object per getter call, all over the one transport it creates.

class WBFMOCFPModuleCore : public CommonCore {
  public:
    explicit WBFMOCFPModuleCore(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

// Modules that keep a data record per slot; the device API's need-reply flag and
// the transport's interrupt wait come from the table.
class WBFMOCDataFPModuleCore : public CommonCore {
  public:
    explicit WBFMOCDataFPModuleCore(_COSAPI_COSTYPE type, unsigned long delay = 0,
                                    unsigned char needReply = 1, unsigned char waitInterrupt = 0)
        : CommonCore(type),
          m_delay(delay),
          m_needReply(needReply),
          m_waitInterrupt(waitInterrupt) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
    unsigned char m_needReply;
    unsigned char m_waitInterrupt;
};

// Modules whose fingerprint operations run asynchronously.
class WBFMOCAdvFPModuleCore : public CommonCore {
  public:
    explicit WBFMOCAdvFPModuleCore(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

// Data-record modules whose fingerprint operations run asynchronously.
class WBFMOCDataAdvFPModuleCore : public CommonCore {
  public:
    explicit WBFMOCDataAdvFPModuleCore(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

// Data-record modules that speak the Secure Device Connection Protocol.
class WBFMOCSecureFPModuleCore : public CommonCore {
  public:
    explicit WBFMOCSecureFPModuleCore(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

#endif
