#include "COSAPI/cores/WBFModuleCoreOf.h"

#include "COSAPI/cores/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOSFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getFPAPI(FPAPI** out) {
    return WBFCore_GetNew<FP>(*this, out);
}

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        return new Dev(transport, m_cosType);
    });
}

template <typename FP, typename Dev>
COSAPI_RET WBFModuleCoreOf<FP, Dev>::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

template class WBFModuleCoreOf<FPAPI_WBFMOCFPModule, DevAPI_WBFMOCFPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOCAdvFPModule, DevAPI_WBFMOCFPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOCDataAdvFPModule, DevAPI_WBFMOCFPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOCSecureFPModule, DevAPI_WBFMOCFPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOH96FPModule, DevAPI_WBFMOH96FPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOH160FPModule, DevAPI_WBFMOH160FPModule>;
template class WBFModuleCoreOf<FPAPI_WBFMOSFPModule, DevAPI_WBFMOSFPModule>;
