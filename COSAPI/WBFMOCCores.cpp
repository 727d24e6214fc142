/*
 * Creates the transport, fingerprint, device and test objects of five kinds of match-on-chip
 * module. The cores differ mainly in their fingerprint class; the device and test classes are the
 * same throughout. Each API getter asks the core for its transport and casts it to
 * BaseAPIEx_WBFKey, so a getUserBaseAPI() override must go on making that class.
 */
#include "COSAPI/WBFMOCCores.h"

#include "COSAPI/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

COSAPI_RET WBFMOCFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    // The delay is the table's per-command value, 0 unless given; false turns the interrupt wait
    // off.
    return WBFCore_MakeTransport(out, m_delay, false);
}

// On entry *out must be null or point to an object that may be deleted, because a failed transport
// request deletes it. A null out gives ARGUMENTBAD before the transport is asked for.
COSAPI_RET WBFMOCFPModuleCore::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FPAPI_WBFMOCFPModule>(*this, out);
}

COSAPI_RET WBFMOCFPModuleCore::getDevAPI(DevAPI** out) {
    // WBFCore_GetNew() would pass the transport alone, so the COS type is added by a maker. The
    // maker runs before the call returns, which keeps the captured this valid.
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOCFPModule(transport, m_cosType);
    });
}

COSAPI_RET WBFMOCFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOCDataFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    // Any nonzero byte turns the interrupt wait on: the default 0 gives false, while 1 or 2 gives
    // true.
    return WBFCore_MakeTransport(out, m_delay, m_waitInterrupt != 0);
}

COSAPI_RET WBFMOCDataFPModuleCore::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FPAPI_WBFMOCDataFPModule>(*this, out);
}

COSAPI_RET WBFMOCDataFPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // Only this core passes the need-reply flag, and as the raw byte; the others use the
        // two-argument form.
        return new DevAPI_WBFMOCFPModule(transport, m_cosType, m_needReply);
    });
}

COSAPI_RET WBFMOCDataFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOCAdvFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOCAdvFPModuleCore::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FPAPI_WBFMOCAdvFPModule>(*this, out);
}

COSAPI_RET WBFMOCAdvFPModuleCore::getDevAPI(DevAPI** out) {
    // The asynchronous modules differ in their fingerprint API alone; their device API is the
    // synchronous modules' class, built the same way.
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOCFPModule(transport, m_cosType);
    });
}

COSAPI_RET WBFMOCAdvFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOCDataAdvFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOCDataAdvFPModuleCore::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FPAPI_WBFMOCDataAdvFPModule>(*this, out);
}

COSAPI_RET WBFMOCDataAdvFPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOCFPModule(transport, m_cosType);
    });
}

COSAPI_RET WBFMOCDataAdvFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOCSecureFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOCSecureFPModuleCore::getFPAPI(FPAPI** out) {
    // The secure protocol is chosen here, by the fingerprint class; the transport is made as for
    // the plain modules.
    return WBFCore_GetNew<FPAPI_WBFMOCSecureFPModule>(*this, out);
}

COSAPI_RET WBFMOCSecureFPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOCFPModule(transport, m_cosType);
    });
}

COSAPI_RET WBFMOCSecureFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}
