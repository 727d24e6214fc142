/*
 * Forwards the PIN calls of the public interface to the AuthAPI object of the connection. Each
 * call wraps its arguments in a lambda; forwardAuth checks the handle, finds the object and runs
 * the lambda with the device stored in the handle. No state is kept here, and PIN pointers,
 * lengths and `pinType` go through unchecked, so their rules belong to the AuthAPI implementation.
 */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/AuthAPI.h"

namespace {

// The single place where this file chooses m_authAPI. The lambdas capture by reference, which
// holds because COSAPI_Inner_Forward runs them before it returns; they must not be stored for
// later.
template <typename Call>
COSAPI_RET forwardAuth(void* handle, Call&& call) {
    return COSAPI_Inner_Forward(handle, &COSInstance::m_authAPI, call);
}

}  // namespace

COSAPI_RET COSAPI_InitPIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                          const unsigned char* pin, unsigned long length) {
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.initPIN(dev, ctx, pinType, pin, length);
    });
}

COSAPI_RET COSAPI_VerifyPIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                            const unsigned char* pin, unsigned long length) {
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.verifyPIN(dev, ctx, pinType, pin, length);
    });
}

COSAPI_RET COSAPI_ChangePIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                            const unsigned char* oldPin, unsigned long oldLength,
                            const unsigned char* newPin, unsigned long newLength) {
    // The old PIN and its length come before the new pair. Both pairs have the same types, so a
    // swap would compile unnoticed.
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.changePIN(dev, ctx, pinType, oldPin, oldLength, newPin, newLength);
    });
}

COSAPI_RET COSAPI_GetRetryCount(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                                unsigned long* count) {
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.getRetryCount(dev, ctx, pinType, count);
    });
}

COSAPI_RET COSAPI_GetPINInitState(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                                  unsigned char* state) {
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.getPINInitState(dev, ctx, pinType, state);
    });
}

COSAPI_RET COSAPI_ClearPINState(void* handle, const _cosDeviceContext* ctx, unsigned char pinType) {
    return forwardAuth(
        handle, [&](AuthAPI& api, void* dev) { return api.clearPINState(dev, ctx, pinType); });
}

COSAPI_RET COSAPI_GetPINVerifyState(void* handle, const _cosDeviceContext* ctx,
                                    unsigned char pinType, unsigned char* state) {
    return forwardAuth(handle, [&](AuthAPI& api, void* dev) {
        return api.getPINVerifyState(dev, ctx, pinType, state);
    });
}
