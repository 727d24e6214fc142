#ifndef COSAPI_MANAGEMENT_WBFHOSTMATCHFULL_H
#define COSAPI_MANAGEMENT_WBFHOSTMATCHFULL_H

#include "COSAPI/management/WBFHostMatchDevAPI.h"

// The full class of a match-on-host family over its raw-access class `Raw`: adds the
// connection set-up, the channel key and SM2 signing.
template <class Raw>
class WBFHostMatchFull : public Raw {
  public:
    // `extra`: what the raw-access class takes after the transport.
    template <class... Extra>
    WBFHostMatchFull(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType, Extra... extra)
        : Raw(baseAPI, extra...), m_cosType(cosType) {}

    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override {
        return this->setUp(dev, ctx, name, length, m_cosType);
    }
    COSAPI_RET signWithSM2(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                           unsigned long length, unsigned char* signature,
                           unsigned long* signatureLength) override {
        return this->signOnModule(dev, ctx, data, length, signature, signatureLength);
    }
    // A null or empty key returns the channel to plain.
    COSAPI_RET setCommCryptKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                               unsigned long length) override {
        return this->installChannelKey(dev, ctx, key, length);
    }
    COSAPI_RET importCommCryptKey(void* dev, const _cosDeviceContext* ctx,
                                  const unsigned char* data, unsigned long length) override {
        return this->importChannelKey(dev, ctx, data, length);
    }

  protected:
    _COSAPI_COSTYPE m_cosType;
};

#endif
