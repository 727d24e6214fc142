/*
 * Supplies the transport, self-test, fingerprint and device getters that the serial fingerprint
 * module cores share. The base class fixes the transport class, and the template adds the two API
 * classes that vary by module. Its getters go through getNew() and getOver(), whose bodies come
 * from SerialModuleCoreSupport.h.
 */
#include "COSAPI/SerialModuleCoreOf.h"

#include "COSAPI/SerialModuleCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOSFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/management/TestAPI_SerialFPModule.h"

COSAPI_RET SerialModuleCoreBase::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<BaseAPIEx_SerialFPModule>(out);
}

COSAPI_RET SerialModuleCoreBase::getTestAPI(TestAPI** out) {
    return getNew<TestAPI_SerialFPModule>(out);
}

template <typename FP, typename Dev>
COSAPI_RET SerialModuleCoreOf<FP, Dev>::getFPAPI(FPAPI** out) {
    return getNew<FP>(out);
}

template <typename FP, typename Dev>
COSAPI_RET SerialModuleCoreOf<FP, Dev>::getDevAPI(DevAPI** out) {
    // getNew() passes the transport alone, so the COS type has to be added through a maker of our
    // own.
    return getOver(out, [this](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
        return new Dev(transport, m_cosType);
    });
}

// The template's bodies are visible only in this file, so a new pairing needs a line here to link.
// Device APIs are shared: the first three modules differ only in their fingerprint class.
template class SerialModuleCoreOf<FPAPI_SerialMOCFPModule, DevAPI_SerialMOCFPModule>;
template class SerialModuleCoreOf<FPAPI_SerialMOCAdvFPModule, DevAPI_SerialMOCFPModule>;
template class SerialModuleCoreOf<FPAPI_SerialMOCDataAdvFPModule, DevAPI_SerialMOCFPModule>;
template class SerialModuleCoreOf<FPAPI_SerialMOSFPModule, DevAPI_SerialMOHFPModule>;
template class SerialModuleCoreOf<FPAPI_SerialBIOSFPModule, DevAPI_SerialMOHFPModule>;
template class SerialModuleCoreOf<FPAPI_SerialMOH80FPModule, DevAPI_SerialMOH80FPModule>;
