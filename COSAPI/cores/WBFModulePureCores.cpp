/*
 * Supplies the getters of five module cores that offer raw access and self-tests. Each
 * getUserBaseAPI has a transport made, and the device and test getters have a support template
 * build the object and hand it out through `out`. The cores differ in the device class they build
 * and in whether the transport gets the stored delay or a fixed 0; the test object is of the same
 * class for all five.
 */
#include "COSAPI/cores/WBFModulePureCores.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

// Three aliases and the data-record subclass share this core, so a change here reaches all of
// them. The fixed false also means that the subclass's two flags have no way to the transport.
COSAPI_RET WBFMOCFPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOCFPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_WBFMOCFPModulePure>(*this, out);
}

COSAPI_RET WBFMOCFPModulePureCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOHFPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    // The delay is a fixed 0 here; m_delay is not read, unlike in the MOC and MOH96 cores.
    return WBFCore_MakeTransport(out, 0, false);
}

COSAPI_RET WBFMOHFPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_WBFMOHFPModulePure>(*this, out);
}

COSAPI_RET WBFMOHFPModulePureCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOH96FPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOH96FPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_WBFMOH96FPModulePure>(*this, out);
}

COSAPI_RET WBFMOH96FPModulePureCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOH160FPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, 0, false);
}

COSAPI_RET WBFMOH160FPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_GetNew<DevAPI_WBFMOH160FPModulePure>(*this, out);
}

COSAPI_RET WBFMOH160FPModulePureCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOSFPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, 0, false);
}

COSAPI_RET WBFMOSFPModulePureCore::getDevAPI(DevAPI** out) {
    // This device class also needs the COS type, which WBFCore_GetNew is not given, so the lambda
    // builds the object from the transport and m_cosType.
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOSFPModulePure(transport, m_cosType);
    });
}

COSAPI_RET WBFMOSFPModulePureCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}
