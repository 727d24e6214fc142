#ifndef COSAPI_CORES_WBFMODULEPURECORES_H
#define COSAPI_CORES_WBFMODULEPURECORES_H

#include "COSAPI/cores/WBFModuleCoreOf.h"

// Cores of the modules on the USB module transport that offer raw device access and
// the self-tests but no fingerprint API.

class DevAPI_WBFMOCFPModulePure;
class DevAPI_WBFMOHFPModulePure;
class DevAPI_WBFMOH96FPModulePure;
class DevAPI_WBFMOH160FPModulePure;
class DevAPI_WBFMOSFPModulePure;

using WBFMOCFPModulePureCore = WBFModuleCoreOf<void, DevAPI_WBFMOCFPModulePure>;
using WBFMOHFPModulePureCore = WBFModuleCoreOf<void, DevAPI_WBFMOHFPModulePure>;
using WBFMOH96FPModulePureCore = WBFModuleCoreOf<void, DevAPI_WBFMOH96FPModulePure>;
using WBFMOH160FPModulePureCore = WBFModuleCoreOf<void, DevAPI_WBFMOH160FPModulePure>;
using WBFMOSFPModulePureCore = WBFModuleCoreOf<void, WithCOSType<DevAPI_WBFMOSFPModulePure>>;

// The raw-access twins of the asynchronous, data-record and secure match-on-chip
// modules build what the plain twin builds.
using WBFMOCAdvFPModulePureCore = WBFMOCFPModulePureCore;
using WBFMOCDataAdvFPModulePureCore = WBFMOCFPModulePureCore;
using WBFMOCSecureFPModulePureCore = WBFMOCFPModulePureCore;

// The data-record twin takes the two flags of its full twin, which the raw-access
// objects do not use: its transport never waits for the interrupt endpoint.
class WBFMOCDataFPModulePureCore : public WBFMOCFPModulePureCore {
  public:
    explicit WBFMOCDataFPModulePureCore(_COSAPI_COSTYPE type, unsigned long delay = 0,
                                        unsigned char /*needReply*/ = 1,
                                        unsigned char /*waitInterrupt*/ = 0)
        : WBFModuleCoreOf(type, delay) {}
};

#endif
