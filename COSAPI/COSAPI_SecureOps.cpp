/*
 * Exposes the fingerprint API's SDCP operations as plain functions that take a handle. Each
 * function wraps its arguments in a lambda and gives it to one shared helper, which names the
 * fingerprint slot of COSInstance and leaves the rest to COSAPI_Inner_Forward. The lambda is
 * handed the API object and the device pointer, and its result code is what the forwarding call
 * works with. No state is kept here, and arguments are passed on without being checked.
 */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/FPAPI.h"

namespace {

// The member pointer selects which API object of the instance the call is meant for. It is written
// once here, so the wrappers below cannot pick different slots.
template <typename Call>
COSAPI_RET forwardFP(void* handle, Call&& call) {
    // The callable is passed as an lvalue, so it is not moved from and stays owned by the
    // wrapper's frame.
    return COSAPI_Inner_Forward(handle, &COSInstance::m_fpAPI, call);
}

}  // namespace

COSAPI_RET COSAPI_SDCP_GetCertSizes(void* handle, const _cosDeviceContext* ctx, unsigned long* a,
                                    unsigned long* b, unsigned long* c) {
    // The lambda captures the wrapper's parameters by reference, which is valid only while this
    // function is running. It must not be stored for a later call.
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.get_cert_sizes(dev, ctx, a, b, c); });
}

COSAPI_RET COSAPI_SDCP_ConnectSecure(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_SDCP_Handshake_Host* host,
                                     _COSAPI_SDCP_Handshake_Device** device) {
    // `device` is a pointer to a pointer and is passed on as it is; this layer neither allocates
    // nor frees the structure behind it.
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.connect_secure(dev, ctx, host, device); });
}

COSAPI_RET COSAPI_SDCP_ReonnectSecure(void* handle, const _cosDeviceContext* ctx,
                                      const _COSAPI_SDCP_Reconnect_Host* host,
                                      _COSAPI_SDCP_Reconnect_Device** device) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.reconnect_secure(dev, ctx, host, device);
    });
}

COSAPI_RET COSAPI_SDCP_EnrollBegin(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_DATA_BLOB** nonce) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.enroll_begin(dev, ctx, nonce); });
}

COSAPI_RET COSAPI_SDCP_EnrollCommit(void* handle, const _cosDeviceContext* ctx,
                                    const _COSAPI_DATA_BLOB* id) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.enroll_commit(dev, ctx, id); });
}

COSAPI_RET COSAPI_SDCP_EnrollDiscard(void* handle, const _cosDeviceContext* ctx) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) { return api.enroll_discard(dev, ctx); });
}

COSAPI_RET COSAPI_SDCP_IdentifyConfirm(void* handle, const _cosDeviceContext* ctx,
                                       const _COSAPI_DATA_BLOB* nonce, _COSAPI_DATA_BLOB** id,
                                       _COSAPI_DATA_BLOB** mac) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.identify_confirm(dev, ctx, nonce, id, mac);
    });
}

COSAPI_RET COSAPI_SDCP_GetSecureFPList(void* handle, const _cosDeviceContext* ctx,
                                       _COSAPI_SDCP_SecureFingerType type,
                                       _COSAPI_FPRecord* records, unsigned long* count) {
    // `records` and `count` reach the API unchanged, so any rule about the room in the array is
    // applied there and not here.
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.get_secure_fp_list(dev, ctx, type, records, count);
    });
}

COSAPI_RET COSAPI_SDCP_SetCertProtect(void* handle, const _cosDeviceContext* ctx, int on) {
    // The int is reduced to a bool, so any non-zero value, 2 or -1 included, switches the
    // protection on.
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.set_cert_protect(dev, ctx, on != 0); });
}
