/*
 * Builds the HID smart key's transport, and the transport and API objects of the TF-card crypto
 * device. Each API getter names both the class to create and the transport class it sits on, so
 * that second name must stay the class getUserBaseAPI() makes.
 */
#include "COSAPI/SKFKeyCores.h"

#include "COSAPI/CoreSupport.h"
#include "COSAPI/devices/DevAPI_5813Talven.h"
#include "COSAPI/management/TestAPI_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"

COSAPI_RET SKFCore::getUserBaseAPI(BaseAPIEx** out) {
    // The report option stored at construction reaches the key here, as an argument to its new
    // transport.
    return Core_MakeTransport<BaseAPIEx_HIDKey>(out, m_reportOption);
}

COSAPI_RET Talven5813Core::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<BaseAPIEx_5813Talven>(out);
}

COSAPI_RET Talven5813Core::getDevAPI(DevAPI** out) {
    return Core_GetNew<DevAPI_5813Talven, BaseAPIEx_5813Talven>(*this, out);
}

COSAPI_RET Talven5813Core::getSKFAPI(SKFAPI** out) {
    return Core_GetNew<SKFAPI_5813Talven, BaseAPIEx_5813Talven>(*this, out);
}

COSAPI_RET Talven5813Core::getTestAPI(TestAPI** out) {
    return Core_GetNew<TestAPI_5813Talven, BaseAPIEx_5813Talven>(*this, out);
}
