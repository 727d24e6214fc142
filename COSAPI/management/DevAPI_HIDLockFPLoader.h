#ifndef COSAPI_MANAGEMENT_DEVAPI_HIDLOCKFPLOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_HIDLOCKFPLOADER_H

#include "COSAPI/management/HIDLoaderDevAPI.h"

// The loader of the HID lock module: no report follows its replies.
class DevAPI_HIDLockFPLoader : public HIDLoaderDevAPI {
  public:
    explicit DevAPI_HIDLockFPLoader(BaseAPIEx_HIDKey* transport) : HIDLoaderDevAPI(transport) {}

  protected:
    std::unique_ptr<ProtocalParam_HIDKey> commandParam() const override {
        return std::make_unique<ProtocalParam_MD418>();
    }
};

#endif
