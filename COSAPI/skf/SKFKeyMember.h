#ifndef COSAPI_SKF_SKFKEYMEMBER_H
#define COSAPI_SKF_SKFKEYMEMBER_H

#include "COSAPI/skf/SKFCommandCore.h"

// A smart key on one transport of type `Transport`, which the connection owns; the
// subclass gives the exchange its framing.
template <class Transport>
class SKFKeyMember : public SKFCommandCore {
  public:
    explicit SKFKeyMember(Transport* transport) : m_baseAPI(transport) {}

  protected:
    const void* transport() const override { return m_baseAPI; }

    Transport* const m_baseAPI;
};

#endif
