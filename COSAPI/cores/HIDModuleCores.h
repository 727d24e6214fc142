#ifndef COSAPI_CORES_HIDMODULECORES_H
#define COSAPI_CORES_HIDMODULECORES_H

#include "COSAPI/cores/DeviceCoreOf.h"

// Cores of the fingerprint modules behind HID reports and of their loaders. The
// factory builds them with the COS type alone; a module core given a report option
// hands it to its transport.

class BaseAPIEx_HIDKey;
class FPAPI_HIDMOCFPModule;
class DevAPI_HIDMOCFPModule;
class DevAPI_HIDMOCFPModulePure;
class DevAPI_HIDLockFPModule;
class DevAPI_HIDLockFPLoader;
class DevAPI_EWalletLoader;
class TestAPI_HIDFPModule;
class QBTXAPI_HIDMOCFPModule;

using HIDMOCFPModuleCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOCFPModule,
                                        WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule>;
// Raw access only.
using HIDFPModulePureCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMOCFPModulePure>;
using HIDQBTXMOCFPModuleCore =
    DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOCFPModule,
                 WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule, QBTXAPI_HIDMOCFPModule>;
using HIDQBTXMOCFPModulePureCore =
    DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMOCFPModulePure, TestAPI_HIDFPModule>;
using HIDLockFPModuleCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLockFPModule>;
using HIDLockFPLoaderCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLockFPLoader>;
// Every HID loader: the e-wallet's and those of the HID module families.
using EWalletLoaderCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_EWalletLoader>;

#endif
