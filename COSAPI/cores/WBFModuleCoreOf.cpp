/*
 * Implements the core template shared by most USB modules and generates it for each supported pair
 * of fingerprint and device API. The transport is made first, with the step check decided by the
 * device API; the other getters then build their objects over it. A void fingerprint type marks a
 * core that offers none.
 */
#include "COSAPI/cores/WBFModuleCoreOf.h"

#include <tuple>
#include <type_traits>

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOSFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getUserBaseAPI(BaseAPIEx** out) {
    // Dev may be wrapped in WithCOSType, so Built yields the class that is really constructed; the
    // step check rule has to look for signWithSM2 on that class, not on the wrapper.
    return WBFCore_MakeTransportFor<typename device_core::Built<Dev>::type>(out, m_delay, false);
}

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getFPAPI(FPAPI** out) {
    // The choice is made at compile time, so WBFCore_GetNew is never instantiated with void, which
    // could not be constructed.
    if constexpr (std::is_void_v<FP>) {
        return getNullAPI(out);
    } else {
        return WBFCore_GetNew<FP>(*this, out);
    }
}

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // The COS type is offered for wrapped and plain entries alike, and make picks the
        // constructor form from Dev; the empty tuple means there are no further row values to
        // pass.
        return device_core::make<Dev>(transport, std::tuple<>{}, m_cosType);
    });
}

// The self-tests do not depend on either template parameter, so every instantiation returns the
// same class.
template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

// The member bodies are visible only in this source, so a new pair must be added to this list to
// link.
template class WBFModuleCoreOf<FPAPI_WBFMOCFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOCAdvFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOCDataAdvFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOCSecureFPModule, WithCOSType<DevAPI_WBFMOCFPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOH96FPModule, WithCOSType<DevAPI_WBFMOH96FPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOH160FPModule, WithCOSType<DevAPI_WBFMOH160FPModule>>;
template class WBFModuleCoreOf<FPAPI_WBFMOSFPModule, WithCOSType<DevAPI_WBFMOSFPModule>>;
// The cores with raw-access device APIs have no fingerprint API, and getFPAPI takes its void
// branch.
template class WBFModuleCoreOf<void, DevAPI_WBFMOCFPModulePure>;
template class WBFModuleCoreOf<void, DevAPI_WBFMOHFPModulePure>;
template class WBFModuleCoreOf<void, DevAPI_WBFMOH96FPModulePure>;
template class WBFModuleCoreOf<void, DevAPI_WBFMOH160FPModulePure>;
// Alone among the void entries, this device API is wrapped in WithCOSType.
template class WBFModuleCoreOf<void, WithCOSType<DevAPI_WBFMOSFPModulePure>>;
