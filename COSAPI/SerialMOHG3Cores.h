#ifndef COSAPI_SERIALMOHG3CORES_H
#define COSAPI_SERIALMOHG3CORES_H

#include "COSAPI/G3CoreParams.h"
#include "COSAPI/SerialModuleCoreOf.h"

// Cores of the serial modules whose images the host algorithm enrols and matches. Both
// hand the sensor configuration to the fingerprint API and the enrol count, as its
// least and its most, to the device API.
class SerialMOHG3CoreBase : public SerialModuleCoreBase {
  public:
    SerialMOHG3CoreBase(_COSAPI_COSTYPE type, const G3Params& params)
        : SerialModuleCoreBase(type), m_g3(params) {}
    COSAPI_RET getFPAPI(FPAPI** out) override;

  protected:
    G3CoreParams m_g3;
};

class SerialMOHG3FPModuleCore : public SerialMOHG3CoreBase {
  public:
    using SerialMOHG3CoreBase::SerialMOHG3CoreBase;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

// The same module with the raw-access device API.
class SerialMOHG3FPModulePureCore : public SerialMOHG3CoreBase {
  public:
    using SerialMOHG3CoreBase::SerialMOHG3CoreBase;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
