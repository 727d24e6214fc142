#ifndef COSAPI_CORES_WBFCAPTURECORES_H
#define COSAPI_CORES_WBFCAPTURECORES_H

#include "COSAPI/cores/WBFModuleCoreOf.h"

// Cores of the USB modules that capture images and leave matching to the caller.

class FPAPI_WBFMOH96FPModule;
class FPAPI_WBFMOH160FPModule;
class FPAPI_WBFMOSFPModule;
class DevAPI_WBFMOH96FPModule;
class DevAPI_WBFMOH160FPModule;
class DevAPI_WBFMOSFPModule;

using WBFMOH96FPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOH96FPModule, WithCOSType<DevAPI_WBFMOH96FPModule>>;
using WBFMOH160FPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOH160FPModule, WithCOSType<DevAPI_WBFMOH160FPModule>>;
using WBFMOSFPModuleCore =
    WBFModuleCoreOf<FPAPI_WBFMOSFPModule, WithCOSType<DevAPI_WBFMOSFPModule>>;

// The first capture line: its fingerprint API takes the row's flag byte.
class WBFMOHFPModuleCore : public CommonCore {
  public:
    WBFMOHFPModuleCore(_COSAPI_COSTYPE type, unsigned char flag) : CommonCore(type), m_flag(flag) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned char m_flag;
};

#endif
