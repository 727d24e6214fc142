/*
 * Builds the transport and APIs of the data-record modules, passing on the delay, reply and
 * interrupt settings the core was constructed with.
 */
#include "COSAPI/cores/WBFMOCCores.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

COSAPI_RET WBFMOCDataFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    // The interrupt setting is a byte, and a value other than 0 turns the wait on.
    return WBFCore_MakeTransportFor<DevAPI_WBFMOCFPModule>(out, m_delay, m_waitInterrupt != 0);
}

COSAPI_RET WBFMOCDataFPModuleCore::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FPAPI_WBFMOCDataFPModule>(*this, out);
}

COSAPI_RET WBFMOCDataFPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // The need-reply byte goes through unconverted.
        return new DevAPI_WBFMOCFPModule(transport, m_cosType, m_needReply);
    });
}

COSAPI_RET WBFMOCDataFPModuleCore::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}
