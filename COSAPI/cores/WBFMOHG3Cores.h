#ifndef COSAPI_CORES_WBFMOHG3CORES_H
#define COSAPI_CORES_WBFMOHG3CORES_H

#include "COSAPI/CommonCore.h"
#include "COSAPI/cores/G3CoreParams.h"

// Cores of the USB modules whose images the host algorithm enrols and matches. Both
// hand the sensor configuration to the fingerprint API and the enrol count, as its
// least and its most, to the device API.
class WBFMOHG3CoreBase : public CommonCore {
  public:
    WBFMOHG3CoreBase(_COSAPI_COSTYPE type, const G3Params& params, unsigned long delay);
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  protected:
    G3CoreParams m_g3;
    unsigned long m_delay;
};

class WBFMOHG3FPModuleCore : public WBFMOHG3CoreBase {
  public:
    using WBFMOHG3CoreBase::WBFMOHG3CoreBase;
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

// The same module with the raw-access device API.
class WBFMOHG3FPModulePureCore : public WBFMOHG3CoreBase {
  public:
    using WBFMOHG3CoreBase::WBFMOHG3CoreBase;
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
