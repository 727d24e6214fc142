#ifndef COSAPI_MASSCORBYCORES_H
#define COSAPI_MASSCORBYCORES_H

#include "COSAPI/LinkCoreOf.h"

// Cores of the Corby modules, reached through their mass-storage interface.

class BaseAPIEx_CorbyModule;
class FPAPI_CorbyModule;
class DevAPI_CorbyModule;
class DevAPI_CorbyModulePure;
class TestAPI_CorbyModule;

using MassCorbyG517Core = LinkCoreOf<BaseAPIEx_CorbyModule, FPAPI_CorbyModule,
                                     WithCOSType<DevAPI_CorbyModule>, TestAPI_CorbyModule>;
// Raw access only.
using MassCorbyG517PureCore = LinkCoreOf<BaseAPIEx_CorbyModule, void, DevAPI_CorbyModulePure, void>;

#endif
