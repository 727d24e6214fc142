#ifndef COSAPI_HIDMODULECORES_H
#define COSAPI_HIDMODULECORES_H

#include "COSAPI/LinkCoreOf.h"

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

using HIDMOCFPModuleCore = LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule,
                                      WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule>;
// Raw access only.
using HIDFPModulePureCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMOCFPModulePure, void>;
using HIDQBTXMOCFPModuleCore =
    LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule, WithCOSType<DevAPI_HIDMOCFPModule>,
               TestAPI_HIDFPModule, QBTXAPI_HIDMOCFPModule>;
using HIDQBTXMOCFPModulePureCore =
    LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMOCFPModulePure, TestAPI_HIDFPModule>;
using HIDLockFPModuleCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLockFPModule, void>;
using HIDLockFPLoaderCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLockFPLoader, void>;
// Every HID loader: the e-wallet's and those of the HID module families.
using EWalletLoaderCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_EWalletLoader, void>;

#endif
