#ifndef COSAPI_CORES_MASSCORBYCORES_H
#define COSAPI_CORES_MASSCORBYCORES_H

#include "COSAPI/cores/DeviceCoreOf.h"

// Cores of the Corby modules, reached through their mass-storage interface.

class BaseAPIEx_CorbyModule;
class FPAPI_CorbyModule;
class DevAPI_CorbyModule;
class DevAPI_CorbyModulePure;
class TestAPI_CorbyModule;

using MassCorbyG517Core = DeviceCoreOf<BaseAPIEx_CorbyModule, CoreValues<>, FPAPI_CorbyModule,
                                       WithCOSType<DevAPI_CorbyModule>, TestAPI_CorbyModule>;
// Raw access only.
using MassCorbyG517PureCore =
    DeviceCoreOf<BaseAPIEx_CorbyModule, CoreValues<>, DevAPI_CorbyModulePure>;

#endif
