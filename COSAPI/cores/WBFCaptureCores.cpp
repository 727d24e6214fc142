/*
 * Builds the transport and APIs of the first USB capture line, with zero delay and no interrupt
 * wait.
 */
#include "COSAPI/cores/WBFCaptureCores.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

COSAPI_RET WBFMOHFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransportFor<DevAPI_WBFMOHFPModule>(out, 0, false);
}

COSAPI_RET WBFMOHFPModuleCore::getFPAPI(FPAPI** out) {
    // A lambda is used because the constructor takes the flag as well as the transport; getTestAPI
    // needs the transport alone and can use WBFCore_GetNew.
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> FPAPI* {
        return new FPAPI_WBFMOHFPModule(transport, m_flag);
    });
}

COSAPI_RET WBFMOHFPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOHFPModule(transport, m_cosType);
    });
}

COSAPI_RET WBFMOHFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}
