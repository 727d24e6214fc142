/*
 * Builds the smart key cores and gives two kinds of transport their special setup. The explicit
 * instantiations generate the DeviceCoreOf code for each pairing of transport and APIs, here where
 * the API classes are complete, since the header only forward-declares them. The SPI and UART
 * cores replace the transport getter, because their transports need a setting the general one is
 * not given.
 */
#include "COSAPI/cores/SKFKeyCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/devices/DevAPI_5813Talven.h"
#include "COSAPI/devices/DevAPI_SKFKeys.h"
#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/devices/FPAPI_SKFAdvKeys.h"
#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/management/TestAPI_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"

template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_SKFKey, DevAPI_SKFKey,
                            SKFAPI_SKFKey>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_HIDMOSSKFModule, DevAPI_SKFKey,
                            SKFAPI_SKFKey>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFUKey, DevAPI_SKFUKey,
                            SKFAPI_SKFUKey>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFAdvUKey, DevAPI_SKFUKey,
                            SKFAPI_SKFUKey>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SKFSerial,
                            DevAPI_SKFSerial, SKFAPI_SKFSerial>;
template class DeviceCoreOf<BaseAPIEx_SerialFPModule, CoreValues<>, FPAPI_SKFAdvSerial,
                            DevAPI_SKFSerial, SKFAPI_SKFSerial>;
template class DeviceCoreOf<BaseAPIEx_SPIKey, CoreValues<>, FPAPI_SKFSPIKey, DevAPI_SKFSPIKey,
                            SKFAPI_SKFSPIKey>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFUartUKey, DevAPI_SKFUartUKey,
                            SKFAPI_SKFUartUKey>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, FPAPI_SKFAdvUartUKey,
                            DevAPI_SKFUartUKey, SKFAPI_SKFUartUKey>;
template class DeviceCoreOf<BaseAPIEx_5813Talven, CoreValues<>, DevAPI_5813Talven,
                            SKFAPI_5813Talven, TestAPI_5813Talven>;

// The pause goes to the transport's constructor, so it is in place before the first command.
COSAPI_RET SKFSPIKeyCore::getUserBaseAPI(BaseAPIEx** out) {
    return Core_MakeTransport<BaseAPIEx_SPIKey>(out, kReplyPauseMs);
}

// Cascade mode is set on the new transport before the caller receives it, so no frame can leave
// uncut.
template <typename FP>
COSAPI_RET UartUKeyCoreOf<FP>::getUserBaseAPI(BaseAPIEx** out) {
    const COSAPI_RET ret = Core_MakeTransport<BaseAPIEx_WBFKey>(out);
    if (ret == cosret::OK) {
        // The downcast holds because a successful Core_MakeTransport has just built this very
        // type; on failure the pointer is not touched.
        static_cast<BaseAPIEx_WBFKey*>(*out)->set_cascade_communicate(true);
    }
    return ret;
}

// The getter's body is visible only in this source, so another fingerprint API needs its own line
// here and a matching DeviceCoreOf instantiation above.
template class UartUKeyCoreOf<FPAPI_SKFUartUKey>;
template class UartUKeyCoreOf<FPAPI_SKFAdvUartUKey>;
