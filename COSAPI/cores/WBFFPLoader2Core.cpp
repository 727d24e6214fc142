#include "COSAPI/cores/WBFFPLoader2Core.h"

#include <new>

#include "COSAPI/management/DevAPI_WBFFPLoader2.h"

COSAPI_RET WBFFPLoader2Core::getUserBaseAPI(BaseAPIEx** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *out = new (std::nothrow) BaseAPIEx_WBFKey(kTransportDelay);
    return *out == nullptr ? cosret::HOST_MEMORY : cosret::OK;
}

COSAPI_RET WBFFPLoader2Core::getDevAPI(DevAPI** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    BaseAPIEx* transport = nullptr;
    const COSAPI_RET ret = getBaseAPI(&transport);
    if (ret != cosret::OK) {
        return ret;
    }
    *out = new (std::nothrow) DevAPI_WBFFPLoader2(static_cast<BaseAPIEx_WBFKey*>(transport));
    return *out == nullptr ? cosret::HOST_MEMORY : cosret::OK;
}
