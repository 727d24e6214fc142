#ifndef COSAPI_CORES_SERIALMOHG3CORES_H
#define COSAPI_CORES_SERIALMOHG3CORES_H

#include "COSAPI/cores/DeviceCoreOf.h"
#include "COSAPI/cores/G3CoreParams.h"

class BaseAPIEx_SerialFPModule;
class TestAPI_SerialFPModule;

// Cores of the serial modules whose images the host algorithm enrols and matches. Both
// hand the sensor configuration to the fingerprint API and the enrol count, as its
// least and its most, to the device API; the serial module transport and the self-tests
// are those of the other serial module cores.
class SerialMOHG3CoreBase
    : public DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, TestAPI_SerialFPModule> {
  public:
    SerialMOHG3CoreBase(_COSAPI_COSTYPE type, const G3Params& params)
        : DeviceCoreOf(type), m_g3(params) {}
    COSAPI_RET getFPAPI(FPAPI** out) override;

  protected:
    G3CoreParams m_g3;
};

class SerialMOHG3FPModuleCore : public SerialMOHG3CoreBase {
  public:
    using SerialMOHG3CoreBase::SerialMOHG3CoreBase;
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

// The same module with the raw-access device API.
class SerialMOHG3FPModulePureCore : public SerialMOHG3CoreBase {
  public:
    using SerialMOHG3CoreBase::SerialMOHG3CoreBase;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
