#ifndef COSAPI_SERIALMODULECOREOF_H
#define COSAPI_SERIALMODULECOREOF_H

#include "COSAPI/CommonCore.h"

class BaseAPIEx_SerialFPModule;

// What the fingerprint module cores on a serial line share: the serial module transport,
// built plain, and the self-tests over it.
class SerialModuleCoreBase : public CommonCore {
  public:
    using CommonCore::CommonCore;
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;

  protected:
    // The getters of COSAPI/CoreSupport.h over the serial module transport.
    template <typename API, typename Make>
    COSAPI_RET getOver(API** out, Make&& make);
    template <typename Concrete, typename API>
    COSAPI_RET getNew(API** out);
};

// The serial module cores that differ only in their fingerprint API `FP` and their
// device API `Dev` (built with the COS type). The instances are made in
// SerialModuleCoreOf.cpp.
template <typename FP, typename Dev>
class SerialModuleCoreOf : public SerialModuleCoreBase {
  public:
    using SerialModuleCoreBase::SerialModuleCoreBase;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
