/*
 * Offers the test API's operations as functions on a handle, built like the other forwarding
 * wrappers: a lambda holds the arguments, and a shared helper directs it to the test slot of
 * COSInstance. Arguments go through unchecked, and the returned code is whatever the forwarding
 * call gives back.
 */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/TestAPI.h"

namespace {

// Ties every wrapper below to m_testAPI. The lambda's first parameter must match that slot's API
// type, so a wrapper for another API needs a helper of its own.
template <typename Call>
COSAPI_RET forwardTest(void* handle, Call&& call) {
    return COSAPI_Inner_Forward(handle, &COSInstance::m_testAPI, call);
}

}  // namespace

COSAPI_RET COSAPI_Test_SM4(void* handle, const _cosDeviceContext* ctx, unsigned char mode) {
    return forwardTest(handle,
                       [&](TestAPI& api, void* dev) { return api.testSM4(dev, ctx, mode); });
}

COSAPI_RET COSAPI_Test_SM2(void* handle, const _cosDeviceContext* ctx, unsigned char* buffer,
                           unsigned long* length) {
    return forwardTest(
        handle, [&](TestAPI& api, void* dev) { return api.testSM2(dev, ctx, buffer, length); });
}

COSAPI_RET COSAPI_Test_CheckDeviceValid(void* handle, const _cosDeviceContext* ctx) {
    return forwardTest(handle,
                       [&](TestAPI& api, void* dev) { return api.checkDeviceValid(dev, ctx); });
}

COSAPI_RET COSAPI_Test_WriteIndexFile(void* handle, const _cosDeviceContext* ctx,
                                      unsigned char type, unsigned short index,
                                      unsigned char* data) {
    // Capturing by reference avoids copies, and `data` stays the caller's buffer throughout.
    return forwardTest(handle, [&](TestAPI& api, void* dev) {
        return api.writeIndexFile(dev, ctx, type, index, data);
    });
}

COSAPI_RET COSAPI_Test_GetQuantumKeyUsage(void* handle, const _cosDeviceContext* ctx,
                                          unsigned char type, unsigned int* usage) {
    return forwardTest(handle, [&](TestAPI& api, void* dev) {
        return api.getQuantumKeyUsage(dev, ctx, type, usage);
    });
}
