#ifndef COSAPI_MANAGEMENT_DEVAPI_HIDMOCFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_HIDMOCFPMODULE_H

#include "COSAPI/management/DevAPI_HIDMOCFPModulePure.h"
#include "COSAPI/management/ModuleFullOps.h"

// Full device API of a match-on-chip module behind HID reports: the USB module's
// commands on the caller's context, with the connection set-up, the channel key, SM2
// signing, formatting, the firmware clear and one to-loader form, which waits for the
// module's answer (a module that restarts without one fails the call).
class DevAPI_HIDMOCFPModule : public ModuleFullOps<DevAPI_HIDMOCFPModulePure> {
  public:
    DevAPI_HIDMOCFPModule(BaseAPIEx_HIDKey* baseAPI, _COSAPI_COSTYPE cosType);

    // Creates the named lock, reads the module's identity into the feature table and
    // stores the channel IV; the channel stays plain.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
};

#endif
