/*
 * Defines the smart-key cores' getters and instantiates them for each kind of connection. The
 * `Link` argument decides how the transport is made and which class it has; the API getters then
 * ask for a new object over a transport of that class. Link::make and Link::Transport must
 * therefore name the same class.
 */
#include "COSAPI/SKFKeyCoreOf.h"

#include "COSAPI/devices/DevAPI_SKFKeys.h"
#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/devices/FPAPI_SKFAdvKeys.h"
#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"

namespace skf_core {

// Uses the same transport class as UsbKey, so the cascade setting is all that separates the two
// connections. It is made before the transport is handed out, so that no frame goes out uncut.
COSAPI_RET UartUsbKey::make(BaseAPIEx** out) {
    COSAPI_RET ret = Core_MakeTransport<BaseAPIEx_WBFKey>(out);
    // On failure `*out` is not touched here; the cast relies on the successful call having made a
    // BaseAPIEx_WBFKey.
    if (ret == cosret::OK) {
        static_cast<BaseAPIEx_WBFKey*>(*out)->set_cascade_communicate(true);
    }
    return ret;
}

}  // namespace skf_core

template <class Link, class FP, class Dev, class SKF>
COSAPI_RET SKFKeyCoreOf<Link, FP, Dev, SKF>::getUserBaseAPI(BaseAPIEx** out) {
    return Link::make(out);
}

template <class Link, class FP, class Dev, class SKF>
COSAPI_RET SKFKeyCoreOf<Link, FP, Dev, SKF>::getFPAPI(FPAPI** out) {
    // `typename` is required because Transport depends on the Link parameter.
    return Core_GetNew<FP, typename Link::Transport>(*this, out);
}

template <class Link, class FP, class Dev, class SKF>
COSAPI_RET SKFKeyCoreOf<Link, FP, Dev, SKF>::getDevAPI(DevAPI** out) {
    return Core_GetNew<Dev, typename Link::Transport>(*this, out);
}

template <class Link, class FP, class Dev, class SKF>
COSAPI_RET SKFKeyCoreOf<Link, FP, Dev, SKF>::getSKFAPI(SKFAPI** out) {
    return Core_GetNew<SKF, typename Link::Transport>(*this, out);
}

template class SKFKeyCoreOf<skf_core::HIDKey, FPAPI_SKFKey, DevAPI_SKFKey, SKFAPI_SKFKey>;
// Differs from the instance above only in its fingerprint API. The USB, UART and serial pairs
// below follow the same pattern, each with a second fingerprint class over unchanged device and
// SKF classes.
template class SKFKeyCoreOf<skf_core::HIDKey, FPAPI_HIDMOSSKFModule, DevAPI_SKFKey, SKFAPI_SKFKey>;
template class SKFKeyCoreOf<skf_core::UsbKey, FPAPI_SKFUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
template class SKFKeyCoreOf<skf_core::UsbKey, FPAPI_SKFAdvUKey, DevAPI_SKFUKey, SKFAPI_SKFUKey>;
template class SKFKeyCoreOf<skf_core::UartUsbKey, FPAPI_SKFUartUKey, DevAPI_SKFUartUKey,
                            SKFAPI_SKFUartUKey>;
template class SKFKeyCoreOf<skf_core::UartUsbKey, FPAPI_SKFAdvUartUKey, DevAPI_SKFUartUKey,
                            SKFAPI_SKFUartUKey>;
template class SKFKeyCoreOf<skf_core::SerialKey, FPAPI_SKFSerial, DevAPI_SKFSerial,
                            SKFAPI_SKFSerial>;
template class SKFKeyCoreOf<skf_core::SerialKey, FPAPI_SKFAdvSerial, DevAPI_SKFSerial,
                            SKFAPI_SKFSerial>;
// The 200 ms pause comes from the SPIKey link's template argument, so nothing has to be set on
// this core.
template class SKFKeyCoreOf<skf_core::SPIKey, FPAPI_SKFSPIKey, DevAPI_SKFSPIKey, SKFAPI_SKFSPIKey>;
