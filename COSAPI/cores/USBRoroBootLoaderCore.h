#ifndef COSAPI_CORES_USBROROBOOTLOADERCORE_H
#define COSAPI_CORES_USBROROBOOTLOADERCORE_H

#include "COSAPI/CommonCore.h"

// The core of the sensor chip's boot loader: a module transport without pauses and
// the boot loader's device API, which is all the boot loader offers.
class USBRoroBootLoaderCore : public CommonCore {
  public:
    explicit USBRoroBootLoaderCore(_COSAPI_COSTYPE type) : CommonCore(type) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
