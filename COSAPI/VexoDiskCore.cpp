/*
 * Builds the Vexo disk's mass-storage transport and the four API objects that work over it. Each
 * getter passes the core itself along with the transport class, which must stay the one
 * getUserBaseAPI() creates.
 */
#include "COSAPI/VexoDiskCore.h"

#include "COSAPI/CoreSupport.h"
#include "COSAPI/disk/AuthAPI_VexoDisk.h"
#include "COSAPI/disk/DevAPI_VexoDisk.h"
#include "COSAPI/disk/DiskAPI_VexoDisk.h"
#include "COSAPI/disk/FPAPI_VexoDisk.h"

COSAPI_RET VexoDiskCore::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<BaseAPIEx_Vexo>(out);
}

COSAPI_RET VexoDiskCore::getFPAPI(FPAPI** out) {
    return Core_GetNew<FPAPI_VexoDisk, BaseAPIEx_Vexo>(*this, out);
}

COSAPI_RET VexoDiskCore::getAuthAPI(AuthAPI** out) {
    return Core_GetNew<AuthAPI_VexoDisk, BaseAPIEx_Vexo>(*this, out);
}

COSAPI_RET VexoDiskCore::getDevAPI(DevAPI** out) {
    return Core_GetNew<DevAPI_VexoDisk, BaseAPIEx_Vexo>(*this, out);
}

COSAPI_RET VexoDiskCore::getDiskAPI(DiskAPI** out) {
    return Core_GetNew<DiskAPI_VexoDisk, BaseAPIEx_Vexo>(*this, out);
}
