#ifndef COSAPI_CORES_WBFCORESUPPORT_H
#define COSAPI_CORES_WBFCORESUPPORT_H

#include <type_traits>
#include <utility>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/cores/CoreSupport.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What every core on the USB module transport does alike.

// Whether the device API `Dev` has the module sign a digest (it offers signWithSM2): such
// a module answers the step check of its command set (ModuleStepCheck).
template <class Dev>
inline constexpr bool kWBFSignsOnModule =
    !std::is_same_v<decltype(&Dev::signWithSM2), decltype(&DevAPI::signWithSM2)>;

// A new USB module transport with its per-command delay and interrupt wait; with
// `stepCheck`, the module command set's step check is installed on it.
COSAPI_RET WBFCore_MakeTransport(BaseAPIEx** out, unsigned long delay, bool waitInterrupt,
                                 bool stepCheck);

// The transport of a core whose device API is `Dev`.
template <class Dev>
COSAPI_RET WBFCore_MakeTransportFor(BaseAPIEx** out, unsigned long delay, bool waitInterrupt) {
    return WBFCore_MakeTransport(out, delay, waitInterrupt, kWBFSignsOnModule<Dev>);
}

// The getters of COSAPI/CoreSupport.h over the USB module transport.
template <typename API, typename Make>
COSAPI_RET WBFCore_Get(CommonCore& core, API** out, Make&& make) {
    return Core_Get<BaseAPIEx_WBFKey>(core, out, std::forward<Make>(make));
}

template <typename Concrete, typename API>
COSAPI_RET WBFCore_GetNew(CommonCore& core, API** out) {
    return Core_GetNew<Concrete, BaseAPIEx_WBFKey>(core, out);
}

#endif
