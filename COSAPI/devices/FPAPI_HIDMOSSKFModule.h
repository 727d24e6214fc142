#ifndef COSAPI_KEYS_FPAPI_HIDMOSSKFMODULE_H
#define COSAPI_KEYS_FPAPI_HIDMOSSKFMODULE_H

#include "COSAPI/devices/HIDKeyFPAPI.h"

// The fingerprint interface of the MOS SKF key: it only cancels.
class FPAPI_HIDMOSSKFModule : public HIDKeyFPAPI {
  public:
    explicit FPAPI_HIDMOSSKFModule(BaseAPIEx_HIDKey* transport) : HIDKeyFPAPI(transport) {}

    COSAPI_RET abortFP(void* device, const _cosDeviceContext* context) override;
};

#endif
