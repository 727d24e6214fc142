#ifndef COSAPI_SERIALMODULECORES_H
#define COSAPI_SERIALMODULECORES_H

#include "COSAPI/SerialModuleCoreOf.h"

// Cores of the fingerprint modules on a serial line that carry a fingerprint API.

class FPAPI_SerialBIOSFPModule;
class FPAPI_SerialMOCAdvFPModule;
class FPAPI_SerialMOCDataAdvFPModule;
class FPAPI_SerialMOCFPModule;
class FPAPI_SerialMOH80FPModule;
class FPAPI_SerialMOSFPModule;
class DevAPI_SerialMOCFPModule;
class DevAPI_SerialMOH80FPModule;
class DevAPI_SerialMOHFPModule;

using SerialMOCFPModuleCore = SerialModuleCoreOf<FPAPI_SerialMOCFPModule, DevAPI_SerialMOCFPModule>;
using SerialMOCDataAdvFPModuleCore =
    SerialModuleCoreOf<FPAPI_SerialMOCDataAdvFPModule, DevAPI_SerialMOCFPModule>;
using SerialMOSFPModuleCore = SerialModuleCoreOf<FPAPI_SerialMOSFPModule, DevAPI_SerialMOHFPModule>;
using SerialBIOSFPModuleCore =
    SerialModuleCoreOf<FPAPI_SerialBIOSFPModule, DevAPI_SerialMOHFPModule>;

// The asynchronous match-on-chip module, which may sleep between commands: with the
// low-power flag its transport sends the wake-up bytes before every frame.
class SerialMOCAdvFPModuleCore
    : public SerialModuleCoreOf<FPAPI_SerialMOCAdvFPModule, DevAPI_SerialMOCFPModule> {
  public:
    SerialMOCAdvFPModuleCore(_COSAPI_COSTYPE type, bool lowPower)
        : SerialModuleCoreOf(type), m_lowPower(lowPower) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;

  private:
    bool m_lowPower;
};

// The capture module: its fingerprint API takes the row's flag byte.
class SerialMOHFPModuleCore : public SerialModuleCoreBase {
  public:
    SerialMOHFPModuleCore(_COSAPI_COSTYPE type, unsigned char flag)
        : SerialModuleCoreBase(type), m_flag(flag) {}
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;

  private:
    unsigned char m_flag;
};

// The fixed-sensor host-matching module. The byte its row hands over has no effect:
// the module's settings are all fixed.
class SerialMOH80FPModuleCore
    : public SerialModuleCoreOf<FPAPI_SerialMOH80FPModule, DevAPI_SerialMOH80FPModule> {
  public:
    SerialMOH80FPModuleCore(_COSAPI_COSTYPE type, unsigned char /*unused*/)
        : SerialModuleCoreOf(type) {}
};

#endif
