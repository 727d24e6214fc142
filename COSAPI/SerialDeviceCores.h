#ifndef COSAPI_SERIALDEVICECORES_H
#define COSAPI_SERIALDEVICECORES_H

#include "COSAPI/SerialDeviceCoreOf.h"

// Cores of the serial-line devices that offer a device API alone.

class BaseAPIEx_SerialFPModule;
class BaseAPIEx_SerialKXD;
class BaseAPIEx_SerialLockFPModule;
class BaseAPIEx_SerialSimple;
class DevAPI_SerialFP2Loader;
class DevAPI_SerialFPLoader;
class DevAPI_SerialG742Loader;
class DevAPI_SerialLock2FPModule;
class DevAPI_SerialLock2Loader;
class DevAPI_SerialLockFPModule;
class DevAPI_SerialMOCFPModulePure;
class DevAPI_SerialSimple;

// The raw-access twins of the serial match-on-chip modules are one class.
using SerialFPModulePureCore =
    SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModulePure>;
using SerialMOCDataAdvFPModulePureCore = SerialFPModulePureCore;
using SerialSimpleFPModuleCore = SerialDeviceCoreOf<BaseAPIEx_SerialSimple, DevAPI_SerialSimple>;
using SerialLockFPModuleCore =
    SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLockFPModule>;
using SerialLock2FPModuleCore =
    SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2FPModule>;
using SerialFPLock2LoaderCore =
    SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2Loader>;
using SerialFPLoaderCore = SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialFPLoader>;
using SerialFP2LoaderCore = SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialFP2Loader>;
using SerialG742LoaderCore = SerialDeviceCoreOf<BaseAPIEx_SerialKXD, DevAPI_SerialG742Loader>;

// The raw-access twin of the asynchronous module. It takes the low-power flag of its
// full twin but builds its transport plain: the flag has no effect.
class SerialMOCAdvFPModulePureCore : public SerialFPModulePureCore {
  public:
    SerialMOCAdvFPModulePureCore(_COSAPI_COSTYPE type, bool /*unused*/)
        : SerialFPModulePureCore(type) {}
};

#endif
