#ifndef COSAPI_CORES_WBFCORESUPPORT_H
#define COSAPI_CORES_WBFCORESUPPORT_H

#include <utility>

#include "COSAPI/cores/CoreSupport.h"
#include "COSAPI/cores/ModuleCheckSupport.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What every core on the USB module transport does alike.

// A new USB module transport with its per-command delay and interrupt wait, for a core
// whose device API is `Dev` (see Core_InstallModuleCheckFor).
template <class Dev>
COSAPI_RET WBFCore_MakeTransportFor(BaseAPIEx** out, unsigned long delay, bool waitInterrupt) {
    const COSAPI_RET ret = Core_MakeTransportFor<BaseAPIEx_WBFKey, Dev>(out, delay);
    if (ret == cosret::OK) {
        static_cast<BaseAPIEx_WBFKey*>(*out)->set_wait_interrupt_before_input(waitInterrupt);
    }
    return ret;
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
