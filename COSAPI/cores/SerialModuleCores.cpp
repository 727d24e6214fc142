/*
 * Generates the cores of the serial fingerprint modules and adds the two getters that need a value
 * held by the core. The cores share one transport type and one self-test API and differ in their
 * fingerprint and device APIs. One getter sets the low power prefix on the transport, the other
 * passes a flag to the fingerprint API.
 */
#include "COSAPI/cores/SerialModuleCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOSFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/management/TestAPI_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// This list has no fingerprint API; FPAPI_SerialMOHFPModule takes a flag besides the transport, so
// getFPAPI below builds it by hand.
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>,
                            WithCOSType<DevAPI_SerialMOHFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialMOCFPModule,
                            WithCOSType<DevAPI_SerialMOCFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialMOCAdvFPModule,
                            WithCOSType<DevAPI_SerialMOCFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialMOCDataAdvFPModule,
                            WithCOSType<DevAPI_SerialMOCFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialMOSFPModule,
                            WithCOSType<DevAPI_SerialMOHFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialBIOSFPModule,
                            WithCOSType<DevAPI_SerialMOHFPModule>, TestAPI_SerialFPModule>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SerialMOH80FPModule,
                            WithCOSType<DevAPI_SerialMOH80FPModule>, TestAPI_SerialFPModule>;

COSAPI_RET SerialMOCAdvFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    // The qualified call runs the template's own getter; an unqualified one would dispatch back to
    // this override and recurse without end.
    const COSAPI_RET ret = DeviceCoreOf::getUserBaseAPI(out);
    if (ret == cosret::OK) {
        // The prefix setting is applied only after success, when the pointer is known to hold a
        // serial module transport.
        static_cast<BaseAPIEx_SerialFPModule*>(*out)->setLowPowerPrefix(m_lowPower);
    }
    return ret;
}

COSAPI_RET SerialMOHFPModuleCore::getFPAPI(FPAPI** out) {
    return Core_Get<BaseAPIEx_SerialFPModule>(
        *this, out, [this](BaseAPIEx_SerialFPModule* transport) -> FPAPI* {
            // The lambda reads m_flag through this, so each API built gets the value the core
            // holds at that time.
            return new FPAPI_SerialMOHFPModule(transport, m_flag);
        });
}
