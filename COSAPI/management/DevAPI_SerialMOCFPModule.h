#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALMOCFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALMOCFPMODULE_H

#include "COSAPI/management/DevAPI_SerialMOCFPModulePure.h"
#include "COSAPI/management/SerialModuleFull.h"

// Full device API of a serial match-on-chip module.
class DevAPI_SerialMOCFPModule : public SerialModuleFull<DevAPI_SerialMOCFPModulePure> {
  public:
    DevAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule* baseAPI, _COSAPI_COSTYPE cosType)
        : SerialModuleFull(baseAPI, cosType) {}

    // Type and data are not sent: the module has one format.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                            const unsigned char*, unsigned long) override {
        return formatModule(dev, ctx);
    }
    // Reads the module's identity into the feature table and stores the channel IV; the
    // channel stays plain.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override {
        return setUp(dev, ctx, name, length, m_cosType);
    }
};

#endif
