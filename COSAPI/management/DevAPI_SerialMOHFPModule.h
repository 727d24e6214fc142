#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOHFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOHFPMODULE_H

#include "COSAPI/management/DevAPI_SerialMOHFPModulePure.h"
#include "COSAPI/management/SerialModuleFull.h"

// Full device API of a serial match-on-host or capture-only module.
class DevAPI_SerialMOHFPModule : public SerialModuleFull<DevAPI_SerialMOHFPModulePure> {
  public:
    DevAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule* baseAPI, _COSAPI_COSTYPE cosType)
        : SerialModuleFull(baseAPI, cosType) {}

    // Calibrates the line, then reads the module's identity into the feature table and
    // stores the channel IV; the channel stays plain.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // The modules take no key by import.
    COSAPI_RET importCommCryptKey(void*, const _cosDeviceContext*, const unsigned char*,
                                  unsigned long) override {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
