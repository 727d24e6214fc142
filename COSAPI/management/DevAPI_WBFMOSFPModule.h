#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOSFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOSFPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"

// Full device API of a USB capture-only module: its set-up also installs a fresh random
// channel key and makes the module prove, by signing a random challenge, that it holds
// the family's private key.
class DevAPI_WBFMOSFPModule : public DevAPI_WBFMOSFPModulePure {
  public:
    DevAPI_WBFMOSFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType);

    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;

  private:
    COSAPI_RET authenticate(void* dev, const _cosDeviceContext* ctx);
};

#endif
