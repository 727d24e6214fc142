/*
 * Creates the core's transport on the first request and hands out the same pointer afterwards.
 */
#include "COSAPI/CommonCore.h"

COSAPI_RET CommonCore::getBaseAPI(BaseAPIEx** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (m_baseAPI == nullptr) {
        // A failed creation leaves m_baseAPI null, so the next call tries again.
        BaseAPIEx* created = nullptr;
        COSAPI_RET ret = getUserBaseAPI(&created);
        if (ret != cosret::OK) {
            return ret;
        }
        m_baseAPI = created;
    }
    *out = m_baseAPI;
    return cosret::OK;
}
