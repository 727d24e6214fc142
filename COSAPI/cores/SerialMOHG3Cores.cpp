/*
 * Supplies the APIs of the serial modules whose images are matched on the host. Each getter runs
 * through Core_Get, which hands the serial transport to a lambda that builds the API from the
 * sensor parameters in m_g3.
 */
#include "COSAPI/cores/SerialMOHG3Cores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModulePure.h"
#include "COSAPI/management/TestAPI_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, TestAPI_SerialFPModule>;

COSAPI_RET SerialMOHG3CoreBase::getFPAPI(FPAPI** out) {
    return Core_Get<BaseAPIEx_SerialFPModule>(
        *this, out, [this](BaseAPIEx_SerialFPModule* transport) -> FPAPI* {
            return m_g3.newFPAPI<FPAPI_SerialMOHG3FPModule>(transport);
        });
}

// The base's API list names no device API, so it is named here for the step check rule to examine.
COSAPI_RET SerialMOHG3FPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransportFor<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHG3FPModule>(out);
}

COSAPI_RET SerialMOHG3FPModuleCore::getDevAPI(DevAPI** out) {
    // One count serves as both least and most: an enrollCount of 8 is passed as 8, 8.
    const unsigned long count = m_g3.get().enrollCount;
    return Core_Get<BaseAPIEx_SerialFPModule>(
        *this, out, [this, count](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
            return new DevAPI_SerialMOHG3FPModule(transport, m_cosType, count, count);
        });
}

COSAPI_RET SerialMOHG3FPModulePureCore::getDevAPI(DevAPI** out) {
    const unsigned long count = m_g3.get().enrollCount;
    // Unlike the getter above, this one passes no COS type, so the lambda captures the count
    // alone.
    return Core_Get<BaseAPIEx_SerialFPModule>(
        *this, out, [count](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
            return new DevAPI_SerialMOHG3FPModulePure(transport, count, count);
        });
}
