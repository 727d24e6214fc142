#ifndef COSAPI_WBFCORESUPPORT_H
#define COSAPI_WBFCORESUPPORT_H

#include "COSAPI/CommonCore.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What every core on the USB module transport does alike.

// A new USB module transport with its per-command delay and interrupt wait.
COSAPI_RET WBFCore_MakeTransport(BaseAPIEx** out, unsigned long delay, bool waitInterrupt);

// One API getter of a core: a new object made by `make` over the core's transport.
// Without a transport the object `*out` held is deleted and `*out` left null.
template <typename API, typename Make>
COSAPI_RET WBFCore_Get(CommonCore& core, API** out, Make&& make) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    BaseAPIEx* transport = nullptr;
    COSAPI_RET ret = core.getBaseAPI(&transport);
    if (ret != cosret::OK) {
        delete *out;
        *out = nullptr;
        return ret;
    }
    *out = make(static_cast<BaseAPIEx_WBFKey*>(transport));
    return cosret::OK;
}

// The getter of an API whose class takes the transport alone.
template <typename Concrete, typename API>
COSAPI_RET WBFCore_GetNew(CommonCore& core, API** out) {
    return WBFCore_Get(core, out,
                       [](BaseAPIEx_WBFKey* transport) -> API* { return new Concrete(transport); });
}

#endif
