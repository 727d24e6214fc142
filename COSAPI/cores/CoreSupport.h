#ifndef COSAPI_CORES_CORESUPPORT_H
#define COSAPI_CORES_CORESUPPORT_H

#include <utility>

#include "COSAPI/CommonCore.h"

// What every device core does alike, whatever its transport.

// A new transport of class `Transport` built from `args`.
template <typename Transport, typename... Args>
COSAPI_RET Core_MakeTransport(BaseAPIEx** out, Args&&... args) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *out = new Transport(std::forward<Args>(args)...);
    return cosret::OK;
}

// One API getter of a core: a new object made by `make` over the core's transport,
// which is a `Transport`. Without a transport the object `*out` held is deleted and
// `*out` left null.
template <typename Transport, typename API, typename Make>
COSAPI_RET Core_Get(CommonCore& core, API** out, Make&& make) {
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
    *out = make(static_cast<Transport*>(transport));
    return cosret::OK;
}

// The getter of an API whose class takes the transport alone.
template <typename Concrete, typename Transport, typename API>
COSAPI_RET Core_GetNew(CommonCore& core, API** out) {
    return Core_Get<Transport>(
        core, out, [](Transport* transport) -> API* { return new Concrete(transport); });
}

#endif
