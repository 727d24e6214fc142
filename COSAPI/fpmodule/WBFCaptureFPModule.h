#ifndef COSAPI_FPMODULE_WBFCAPTUREFPMODULE_H
#define COSAPI_FPMODULE_WBFCAPTUREFPMODULE_H

#include "COSAPI/fpmodule/WBFSensorFPModule.h"

// The modules that capture frames on command and carry three sensor parameters.
class WBFCaptureFPModule : public WBFSensorFPModule {
  public:
    explicit WBFCaptureFPModule(BaseAPIEx_WBFKey* transport);
    explicit WBFCaptureFPModule(std::unique_ptr<ModuleLink> link);

    COSAPI_RET setFPSensorParam(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_FPSensorParam* param) override;
    COSAPI_RET getFPSensorParam(void* dev, const _cosDeviceContext* ctx,
                                _COSAPI_FPSensorParam* param) override;

    // Captures a frame of `type`; its bytes go out by the library's length rule.
    COSAPI_RET captureFrame(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                            unsigned char* buffer, unsigned long* length);
};

#endif
