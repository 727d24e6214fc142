#ifndef COSAPI_MANAGEMENT_DEVAPI_CORBYMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_CORBYMODULE_H

#include "COSAPI/management/DevAPI_CorbyModulePure.h"
#include "COSAPI/management/ModuleFullOps.h"

// Full device API of a Corby module: the USB module's commands on the caller's context,
// with the connection set-up, the channel key (offered to every module), SM2 signing,
// formatting and a to-loader switch that reads no answer: the module restarts into its
// loader without one, so the result is the write's.
class DevAPI_CorbyModule : public ModuleFullOps<DevAPI_CorbyModulePure> {
  public:
    DevAPI_CorbyModule(BaseAPIEx_CorbyModule* baseAPI, _COSAPI_COSTYPE cosType);

    // Reads the module's identity into the feature table and stores the channel IV; the
    // channel stays plain.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;

  private:
    COSAPI_RET switchToLoader(void* dev, const _cosDeviceContext* ctx,
                              const unsigned char* guard) override;
};

#endif
