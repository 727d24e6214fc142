/*
 * Instantiates the four cores with the authenticator extension, so that their code is generated in
 * this one place. The includes supply the complete classes, which the header only declares.
 */
#include "COSAPI/cores/WBFQBTXCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/devices/QBTXAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// The argument list must stay the same as in the header's alias, order included: a different list
// is a different class, and the alias would be left without its instance.
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_WBFMOCFPModule,
                            WithCOSType<DevAPI_WBFMOCFPModule>, TestAPI_WBFFPModule,
                            QBTXAPI_WBFMOH160FPModule>;
// The raw-access form lists no fingerprint API, and its device class comes without the COS type
// wrapper.
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFMOCFPModulePure,
                            TestAPI_WBFFPModule, QBTXAPI_WBFMOH160FPModule>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_WBFMOH160FPModule,
                            WithCOSType<DevAPI_WBFMOH160FPModule>, TestAPI_WBFFPModule,
                            QBTXAPI_WBFMOH160FPModule>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFMOH160FPModulePure,
                            TestAPI_WBFFPModule, QBTXAPI_WBFMOH160FPModule>;
