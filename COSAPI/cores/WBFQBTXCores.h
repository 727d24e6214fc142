/*
 * Names four core types by listing the transport, the core values and the API classes that each is
 * composed of. Two carry a fingerprint API and a device API built with the COS type; their
 * raw-access twins carry neither. All four share one transport class, one self-test class and one
 * extension class.
 */
#ifndef COSAPI_CORES_WBFQBTXCORES_H
#define COSAPI_CORES_WBFQBTXCORES_H

#include "COSAPI/cores/DeviceCoreOf.h"

// Cores of the USB modules with the authenticator extension: the module's usual objects
// and the extension's commands, over a transport without a per-command delay.

class BaseAPIEx_WBFKey;
// Declarations are enough here because the aliases only name these classes as template arguments;
// the instantiating source needs the full definitions.
class FPAPI_WBFMOCFPModule;
class FPAPI_WBFMOH160FPModule;
class DevAPI_WBFMOCFPModule;
class DevAPI_WBFMOCFPModulePure;
class DevAPI_WBFMOH160FPModule;
class DevAPI_WBFMOH160FPModulePure;
class TestAPI_WBFFPModule;
class QBTXAPI_WBFMOH160FPModule;

using WBFQBTXMOCFPModuleCore = DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_WBFMOCFPModule,
                                            WithCOSType<DevAPI_WBFMOCFPModule>, TestAPI_WBFFPModule,
                                            QBTXAPI_WBFMOH160FPModule>;
using WBFQBTXMOCFPModulePureCore =
    DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFMOCFPModulePure, TestAPI_WBFFPModule,
                 QBTXAPI_WBFMOH160FPModule>;
using WBFQBTXMOH160FPModuleCore =
    DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_WBFMOH160FPModule,
                 WithCOSType<DevAPI_WBFMOH160FPModule>, TestAPI_WBFFPModule,
                 QBTXAPI_WBFMOH160FPModule>;
using WBFQBTXMOH160FPModulePureCore =
    DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFMOH160FPModulePure, TestAPI_WBFFPModule,
                 QBTXAPI_WBFMOH160FPModule>;

#endif
