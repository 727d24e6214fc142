/*
 * Emits the members of the HID module and loader cores, here where the classes they build are
 * complete. Each argument list must match its alias in the header entry for entry, order included:
 * a different list is a different type, and the alias would be left without these definitions to
 * link against.
 */
#include "COSAPI/cores/HIDModuleCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/devices/QBTXAPI_HIDMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/management/DevAPI_EWalletLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPModule.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModulePure.h"
#include "COSAPI/management/TestAPI_HIDFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"

// WithCOSType makes the core build DevAPI_HIDMOCFPModule from the transport and the core's COS
// type; the unmarked classes never receive the type.
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOCFPModule,
                            WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMOCFPModulePure>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOCFPModule,
                            WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule,
                            QBTXAPI_HIDMOCFPModule>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMOCFPModulePure,
                            TestAPI_HIDFPModule>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLockFPModule>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLockFPLoader>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_EWalletLoader>;
