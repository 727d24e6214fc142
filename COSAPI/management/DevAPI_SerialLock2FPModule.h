#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALLOCK2FPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALLOCK2FPMODULE_H

#include "COSAPI/management/SerialLockModuleDevAPI.h"

// The second-generation lock module on a serial line: it reads its version text,
// switches to its loader with the fingerprint modules' guard word and passes raw
// packets through.
class DevAPI_SerialLock2FPModule : public SerialLockModuleDevAPI {
  public:
    explicit DevAPI_SerialLock2FPModule(BaseAPIEx_SerialLockFPModule* baseAPI);

    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) override;

  protected:
    COSAPI_RET readVersionText(void* dev, const _cosDeviceContext* ctx,
                               protocol::Bytes& text) override;
};

#endif
