#ifndef COSAPI_FPDISKFIRMWARECORES_H
#define COSAPI_FPDISKFIRMWARECORES_H

#include "COSAPI/CommonCore.h"
#include "COSAPI/disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/disk/DevAPI_FPDiskTestCOS.h"

// The cores of the fingerprint disk's boot loader and test firmware: one transport and
// the device API, which is all either offers.
template <class Transport, class Dev>
class FPDiskFirmwareCoreOf : public CommonCore {
  public:
    explicit FPDiskFirmwareCoreOf(_COSAPI_COSTYPE type) : CommonCore(type) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

extern template class FPDiskFirmwareCoreOf<BaseAPIEx_SimpleDisk, DevAPI_FPDiskLoader>;
extern template class FPDiskFirmwareCoreOf<BaseAPIEx_VexoTR, DevAPI_FPDiskTestCOS>;

using FPDiskLoaderCore = FPDiskFirmwareCoreOf<BaseAPIEx_SimpleDisk, DevAPI_FPDiskLoader>;
using FPDiskTestCOSCore = FPDiskFirmwareCoreOf<BaseAPIEx_VexoTR, DevAPI_FPDiskTestCOS>;

#endif
