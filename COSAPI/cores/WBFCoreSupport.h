#ifndef COSAPI_CORES_WBFCORESUPPORT_H
#define COSAPI_CORES_WBFCORESUPPORT_H

#include <utility>

#include "COSAPI/cores/CoreSupport.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What every core on the USB module transport does alike.

// A new USB module transport with its per-command delay and interrupt wait.
COSAPI_RET WBFCore_MakeTransport(BaseAPIEx** out, unsigned long delay, bool waitInterrupt);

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
