/*
 * Supplies the APIs of the USB modules whose images are matched on the host. The base class builds
 * the fingerprint and self-test APIs, which both cores share, while each derived core makes its
 * own transport and device API. All of them draw on the sensor parameters and delay stored at
 * construction.
 */
#include "COSAPI/cores/WBFMOHG3Cores.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

WBFMOHG3CoreBase::WBFMOHG3CoreBase(_COSAPI_COSTYPE type, const G3Params& params,
                                   unsigned long delay)
    : CommonCore(type), m_g3(params), m_delay(delay) {}

COSAPI_RET WBFMOHG3CoreBase::getFPAPI(FPAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> FPAPI* {
        return m_g3.newFPAPI<FPAPI_WBFMOHG3FPModule>(transport);
    });
}

COSAPI_RET WBFMOHG3CoreBase::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

// The getter is written per core because the step check rule depends on the device API named here.
COSAPI_RET WBFMOHG3FPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransportFor<DevAPI_WBFMOHG3FPModule>(out, m_delay, false);
}

COSAPI_RET WBFMOHG3FPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // The count is given twice, as least and most, so an enrollCount of 10 becomes 10, 10.
        return new DevAPI_WBFMOHG3FPModule(transport, m_cosType, m_g3.get().enrollCount,
                                           m_g3.get().enrollCount);
    });
}

COSAPI_RET WBFMOHG3FPModulePureCore::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransportFor<DevAPI_WBFMOHG3FPModulePure>(out, m_delay, false);
}

// The raw-access device API takes no COS type, only the transport and the two counts.
COSAPI_RET WBFMOHG3FPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new DevAPI_WBFMOHG3FPModulePure(transport, m_g3.get().enrollCount,
                                               m_g3.get().enrollCount);
    });
}
