#ifndef COSAPI_CORES_USBTOOLCORES_H
#define COSAPI_CORES_USBTOOLCORES_H

#include "COSAPI/cores/DeviceCoreOf.h"

// Cores of the USB loaders, download tool and lock modules: a transport without a
// per-command delay and the device API, which is all they offer.

class BaseAPIEx_WBFKey;
class DevAPI_WBFFPLoader;
class DevAPI_USBDownloadTool;
class DevAPI_USBLockModule;
class DevAPI_Pelmor;

using WBFFPLoaderCore = DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFFPLoader>;
using USBDownloadToolCore = DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_USBDownloadTool>;
using USBLockModuleCore = DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_USBLockModule>;
using USBPelmorCore = DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_Pelmor>;

#endif
