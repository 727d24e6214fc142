/*
 * Emits both Corby cores over one transport class, with the full class definitions that building
 * their API objects needs.
 */
#include "COSAPI/cores/MassCorbyCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"
#include "COSAPI/management/DevAPI_CorbyModule.h"
#include "COSAPI/management/DevAPI_CorbyModulePure.h"
#include "COSAPI/management/TestAPI_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"

template class DeviceCoreOf<BaseAPIEx_CorbyModule, CoreValues<>, FPAPI_CorbyModule,
                            WithCOSType<DevAPI_CorbyModule>, TestAPI_CorbyModule>;
// With a single class listed, getFPAPI and getTestAPI find no match and hand out null.
template class DeviceCoreOf<BaseAPIEx_CorbyModule, CoreValues<>, DevAPI_CorbyModulePure>;
