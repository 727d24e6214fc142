#ifndef COSAPI_CORES_WBFFPLOADER2CORE_H
#define COSAPI_CORES_WBFFPLOADER2CORE_H

#include "COSAPI/CommonCore.h"

// The core of the second-generation USB module loaders: a module transport that
// pauses after each write and each good reply, and the loader's device API.
// The loader offers no other API.
class WBFFPLoader2Core : public CommonCore {
  public:
    // The pause every loader row asks for, in milliseconds.
    static constexpr unsigned long kTransportDelay = 1;

    explicit WBFFPLoader2Core(_COSAPI_COSTYPE type, unsigned long delay = kTransportDelay)
        : CommonCore(type), m_delay(delay) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;

  private:
    unsigned long m_delay;
};

#endif
