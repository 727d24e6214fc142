/*
 * Implements the two getters shared by the serial devices that have a device API and nothing more,
 * one to make the transport and one to make the device API over it. The template bodies live here
 * rather than in the header, so the headers can manage with forward declarations of the transport
 * and device classes.
 */
#include "COSAPI/SerialDeviceCoreOf.h"

#include "COSAPI/CoreSupport.h"
#include "COSAPI/management/DevAPI_SerialFP2Loader.h"
#include "COSAPI/management/DevAPI_SerialFPLoader.h"
#include "COSAPI/management/DevAPI_SerialG742Loader.h"
#include "COSAPI/management/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/management/DevAPI_SerialLock2Loader.h"
#include "COSAPI/management/DevAPI_SerialLockFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_SerialSimple.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"

template <typename Transport, typename Dev>
COSAPI_RET SerialDeviceCoreOf<Transport, Dev>::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<Transport>(out);
}

// Dev is built from the transport alone; a device class that also needs the COS type or a count
// cannot use this template.
template <typename Transport, typename Dev>
COSAPI_RET SerialDeviceCoreOf<Transport, Dev>::getDevAPI(DevAPI** out) {
    return Core_GetNew<Dev, Transport>(*this, out);
}

// Other source files see only the declarations, so each pair named by an alias in
// SerialDeviceCores.h needs its line here, or its getters are missing at link time.
template class SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModulePure>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialFPLoader>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialFPModule, DevAPI_SerialFP2Loader>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialSimple, DevAPI_SerialSimple>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLockFPModule>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2FPModule>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2Loader>;
template class SerialDeviceCoreOf<BaseAPIEx_SerialKXD, DevAPI_SerialG742Loader>;
