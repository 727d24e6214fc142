#ifndef COSAPI_MANAGEMENT_DEVAPI_EWALLETLOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_EWALLETLOADER_H

#include "COSAPI/management/HIDLoaderDevAPI.h"

// The loader of the HID e-wallet key and of the HID fingerprint modules: the key's
// default reports, with the report after each reply read and dropped.
class DevAPI_EWalletLoader : public HIDLoaderDevAPI {
  public:
    explicit DevAPI_EWalletLoader(BaseAPIEx_HIDKey* transport) : HIDLoaderDevAPI(transport) {}

  protected:
    std::unique_ptr<ProtocalParam_HIDKey> commandParam() const override {
        return std::make_unique<ProtocalParam_HIDKey>();
    }
};

#endif
