/*
 * Hands out the boot loader's device API over a USB module transport made with zero delay and no
 * interrupt wait.
 */
#include "COSAPI/cores/USBRoroBootLoaderCore.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/management/DevAPI_USBRoroBootLoader.h"

COSAPI_RET USBRoroBootLoaderCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransportFor<DevAPI_USBRoroBootLoader>(out, 0, false);
}

COSAPI_RET USBRoroBootLoaderCore::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_USBRoroBootLoader>(*this, out);
}
