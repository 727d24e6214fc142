#ifndef COSAPI_CORES_WBFMOCCORES_H
#define COSAPI_CORES_WBFMOCCORES_H

#include "COSAPI/cores/WBFModuleCoreOf.h"

// Cores of the match-on-chip modules on the USB module transport. Each hands out a
// new object per getter call, all over the one transport it creates.

class FPAPI_WBFMOCFPModule;
class FPAPI_WBFMOCAdvFPModule;
class FPAPI_WBFMOCDataAdvFPModule;
class FPAPI_WBFMOCSecureFPModule;
class DevAPI_WBFMOCFPModule;

using WBFMOCFPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOCFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
// Modules whose fingerprint operations run asynchronously.
using WBFMOCAdvFPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOCAdvFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
// Data-record modules whose fingerprint operations run asynchronously.
using WBFMOCDataAdvFPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOCDataAdvFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
// Data-record modules that speak the Secure Device Connection Protocol.
using WBFMOCSecureFPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOCSecureFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;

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

#endif
