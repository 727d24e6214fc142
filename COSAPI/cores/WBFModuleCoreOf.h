#ifndef COSAPI_CORES_WBFMODULECOREOF_H
#define COSAPI_CORES_WBFMODULECOREOF_H

#include "COSAPI/cores/DeviceCoreOf.h"

// The cores on the USB module transport that differ only in their fingerprint API `FP`
// (void: the core offers none) and their device API `Dev` (`WithCOSType<D>`: built
// with the COS type): a transport with the row's per-command delay and the self-tests.
// Each getter call hands out a new object, all over the one transport. The instances
// are made in WBFModuleCoreOf.cpp.
template <typename FP, typename Dev>
class WBFModuleCoreOf : public CommonCore {
  public:
    explicit WBFModuleCoreOf(_COSAPI_COSTYPE type, unsigned long delay = 0)
        : CommonCore(type), m_delay(delay) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  private:
    unsigned long m_delay;
};

#endif
