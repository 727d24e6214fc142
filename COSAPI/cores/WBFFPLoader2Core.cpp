/*
 * Hands out the second-generation loader's device API over a transport that carries the core's
 * configured delay.
 */
#include "COSAPI/cores/WBFFPLoader2Core.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/management/DevAPI_WBFFPLoader2.h"

COSAPI_RET WBFFPLoader2Core::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransportFor<DevAPI_WBFFPLoader2>(out, m_delay, false);
}

COSAPI_RET WBFFPLoader2Core::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_WBFFPLoader2>(*this, out);
}
