#ifndef COSAPI_MANAGEMENT_WBFHOSTMATCHFULL_H
#define COSAPI_MANAGEMENT_WBFHOSTMATCHFULL_H

#include "COSAPI/management/WBFChannelOps.h"
#include "COSAPI/management/WBFHostMatchDevAPI.h"

// The full class of a match-on-host family over its raw-access class `Raw`, on any
// module line: adds the connection set-up, the channel key and SM2 signing.
template <class Raw>
class WBFHostMatchFull : public WBFChannelOps<Raw> {
  public:
    // `extra`: what the raw-access class takes after the transport.
    template <class... Extra>
    WBFHostMatchFull(typename Raw::TransportType* baseAPI, _COSAPI_COSTYPE cosType, Extra... extra)
        : WBFChannelOps<Raw>(baseAPI, extra...), m_cosType(cosType) {}

    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override {
        return this->setUp(dev, ctx, name, length, m_cosType, true);
    }

  protected:
    _COSAPI_COSTYPE m_cosType;
};

#endif
