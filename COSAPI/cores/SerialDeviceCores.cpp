/*
 * Generates the cores of the serial loaders, lock modules and simple serial devices, each of which
 * pairs one serial transport with a single device API. There is no hand-written logic: the
 * behaviour comes from the DeviceCoreOf template, and the lines differ only in the transport and
 * device API they name.
 */
#include "COSAPI/cores/SerialDeviceCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/management/DevAPI_SerialFP2Loader.h"
#include "COSAPI/management/DevAPI_SerialFPLoader.h"
#include "COSAPI/management/DevAPI_SerialG742Loader.h"
#include "COSAPI/management/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/management/DevAPI_SerialLock2Loader.h"
#include "COSAPI/management/DevAPI_SerialLockFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_SerialSimple.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"

// Each alias of DeviceCoreOf that is used elsewhere needs its exact argument list instantiated, or
// the program fails to link.
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, DevAPI_SerialMOCFPModulePure>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, DevAPI_SerialFPLoader>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, DevAPI_SerialFP2Loader>;
template class DeviceCoreOf<BaseAPIEx_SerialSimple, CoreValues<>, DevAPI_SerialSimple>;
template class DeviceCoreOf<BaseAPIEx_SerialLockFPModule, CoreValues<>, DevAPI_SerialLockFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialLockFPModule, CoreValues<>, DevAPI_SerialLock2FPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialLockFPModule, CoreValues<>, DevAPI_SerialLock2Loader>;
template class DeviceCoreOf<BaseAPIEx_SerialKXD, CoreValues<>, DevAPI_SerialG742Loader>;
