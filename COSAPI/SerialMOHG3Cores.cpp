/*
 * Creates the fingerprint and device APIs of the host-matching serial modules. Both come from the
 * stored G3 parameters and are built over the serial module transport through getOver().
 */
#include "COSAPI/SerialMOHG3Cores.h"

#include "COSAPI/SerialModuleCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModulePure.h"

COSAPI_RET SerialMOHG3CoreBase::getFPAPI(FPAPI** out) {
    return getOver(out, [this](BaseAPIEx_SerialFPModule* transport) -> FPAPI* {
        return m_g3.newFPAPI<FPAPI_SerialMOHG3FPModule>(transport);
    });
}

COSAPI_RET SerialMOHG3FPModuleCore::getDevAPI(DevAPI** out) {
    // The one count fills both limits: an enrollCount of 8 gives a least of 8 and a most of 8.
    const unsigned long count = m_g3.get().enrollCount;
    return getOver(out, [this, count](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
        return new DevAPI_SerialMOHG3FPModule(transport, m_cosType, count, count);
    });
}

COSAPI_RET SerialMOHG3FPModulePureCore::getDevAPI(DevAPI** out) {
    const unsigned long count = m_g3.get().enrollCount;
    return getOver(out, [count](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
        // Unlike the full device API, the raw-access one is not given the COS type.
        return new DevAPI_SerialMOHG3FPModulePure(transport, count, count);
    });
}
