#ifndef COSAPI_VEXODISKCORE_H
#define COSAPI_VEXODISKCORE_H

#include "COSAPI/CommonCore.h"

// The core of the Vexo disks: their mass-storage transport and the disk's PIN, device,
// disk and fingerprint interfaces over it. The three disk models differ only in their
// COS type.
class VexoDiskCore : public CommonCore {
  public:
    explicit VexoDiskCore(_COSAPI_COSTYPE type) : CommonCore(type) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getAuthAPI(AuthAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getDiskAPI(DiskAPI** out) override;
};

#endif
