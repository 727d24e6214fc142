#ifndef COSAPI_COSAPI_CONTEXT_H
#define COSAPI_COSAPI_CONTEXT_H

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/COSInstance.h"

// A connection handle of the public interface (calloc'ed, freed with free).
struct _COSAPIContext {
    void* device;           // the I/O layer's device handle
    COSInstance* instance;  // owned; null only while the handle is being built
    _COSAPI_COSTYPE cosType;
};

// Allocates a handle and builds its instance; nothing survives a failure.
COSAPI_RET COSAPI_Inner_InitContext(_COSAPIContext** out, void* device, _COSAPI_COSTYPE type);
// Releases the instance and the handle; null is accepted.
COSAPI_RET COSAPI_Inner_FreeContext(_COSAPIContext* handle);

// Hands one operation of one API object of the connection the handle's device:
// null handle ARGUMENTBAD, no instance or no object of the family NOT_SUPPORTED.
template <typename API, typename Call>
COSAPI_RET COSAPI_Inner_Forward(void* handle, API* COSInstance::*member, Call&& call) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _COSAPIContext* context = static_cast<_COSAPIContext*>(handle);
    if (context->instance == nullptr || context->instance->*member == nullptr) {
        return cosret::NOT_SUPPORTED;
    }
    return call(*(context->instance->*member), context->device);
}

#endif
