#ifndef COSAPI_MANAGEMENT_WBFCHANNELOPS_H
#define COSAPI_MANAGEMENT_WBFCHANNELOPS_H

#include "COSAPI/management/WBFModuleDevAPI.h"

// The channel-key and signing operations, for the module classes that offer them over
// `Base` (a ModuleDevAPI).
template <class Base>
class WBFChannelOps : public Base {
  public:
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
    using Base::Base;
};

#endif
