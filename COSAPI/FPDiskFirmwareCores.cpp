#include "COSAPI/FPDiskFirmwareCores.h"

#include "COSAPI/CoreSupport.h"

template <class Transport, class Dev>
COSAPI_RET FPDiskFirmwareCoreOf<Transport, Dev>::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<Transport>(out);
}

template <class Transport, class Dev>
COSAPI_RET FPDiskFirmwareCoreOf<Transport, Dev>::getDevAPI(DevAPI** out) {
    return Core_GetNew<Dev, Transport>(*this, out);
}

template class FPDiskFirmwareCoreOf<BaseAPIEx_SimpleDisk, DevAPI_FPDiskLoader>;
template class FPDiskFirmwareCoreOf<BaseAPIEx_VexoTR, DevAPI_FPDiskTestCOS>;
