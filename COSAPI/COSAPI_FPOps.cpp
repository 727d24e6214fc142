/*
 * Exposes the fingerprint operations as plain functions that route a caller's handle to an FPAPI
 * object. Each wrapper packs its arguments into a lambda, and forwardFP passes that lambda with
 * the handle to COSAPI_Inner_Forward, which supplies the FPAPI and the device pointer the lambda
 * needs. The resulting status goes back unchanged. Nothing is checked or stored here, so null
 * pointers and bad lengths reach the layers below as the caller gave them.
 */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/FPAPI.h"

namespace {

// The member pointer &COSInstance::m_fpAPI is what ties these calls to the fingerprint interface
// of the instance. The lambdas capture the wrapper's parameters by reference, so the call has to
// run before the wrapper returns; keeping one for later would leave it with dangling references.
template <typename Call>
COSAPI_RET forwardFP(void* handle, Call&& call) {
    return COSAPI_Inner_Forward(handle, &COSInstance::m_fpAPI, call);
}

}  // namespace

COSAPI_RET COSAPI_EnrollFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_EnrollFPMessage* message) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.enrollFP(dev, ctx, message); });
}

// `param` may be null, which is what COSAPI_GetEnrollFPState passes. The caller owns `record` and
// releases whatever it holds with COSAPI_FreeFPRecord.
COSAPI_RET COSAPI_GetEnrollFPStateEx(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_GetFPStatusParam* param,
                                     _COSAPI_FPRecord* record) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getEnrollFPState(dev, ctx, param, record);
    });
}

// Goes through the Ex form rather than to the FPAPI directly, so both entry points share one path
// and a change there affects both.
COSAPI_RET COSAPI_GetEnrollFPState(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_FPRecord* record) {
    return COSAPI_GetEnrollFPStateEx(handle, ctx, nullptr, record);
}

COSAPI_RET COSAPI_VerifyFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_VerifyFPMessage* message) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.verifyFP(dev, ctx, message); });
}

// `count` is handed back separately from the status. Before indexing `result`, limit it to the
// room really allocated: with 5 results and a returned count of 8, boundedCount(8, 5) gives 5.
COSAPI_RET COSAPI_GetVerifyFPStateEx(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_GetFPStatusParam* param,
                                     _COSAPI_VerifyFPResult* result, unsigned long* count) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getVerifyFPState(dev, ctx, param, result, count);
    });
}

COSAPI_RET COSAPI_GetVerifyFPState(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_VerifyFPResult* result, unsigned long* count) {
    return COSAPI_GetVerifyFPStateEx(handle, ctx, nullptr, result, count);
}

COSAPI_RET COSAPI_GetFPList(void* handle, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                            unsigned long* count) {
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.getFPList(dev, ctx, records, count); });
}

// Takes the same arguments as COSAPI_GetFPList but reaches a separate FPAPI method, so a change to
// one listing does not carry over to the other.
COSAPI_RET COSAPI_GetFPList_BIOS(void* handle, const _cosDeviceContext* ctx,
                                 _COSAPI_FPRecord* records, unsigned long* count) {
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.getFPListBios(dev, ctx, records, count); });
}

COSAPI_RET COSAPI_AbortFP(void* handle, const _cosDeviceContext* ctx) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) { return api.abortFP(dev, ctx); });
}

// Not to be confused with COSAPI_DeleteFPRecord, which only frees host memory. This call goes to
// the device interface, and the `records` array stays the caller's to free afterwards.
COSAPI_RET COSAPI_DeleteFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_FPRecord* records, unsigned long count) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.deleteFP(dev, ctx, records, count); });
}

COSAPI_RET COSAPI_CalibrateFP(void* handle, const _cosDeviceContext* ctx) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) { return api.calibrateFP(dev, ctx); });
}

// There is no output parameter, so the outcome of the comparison can reach the caller only through
// the returned status.
COSAPI_RET COSAPI_IsFPRecordsEqual(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.isFPRecordsEqual(dev, ctx, a, b); });
}

COSAPI_RET COSAPI_EnrollImage(void* handle, const _cosDeviceContext* ctx) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) { return api.enrollImage(dev, ctx); });
}

// `type` is passed on uninterpreted; which values are valid is decided by the FPAPI
// implementation.
COSAPI_RET COSAPI_GetSensorImage(void* handle, const _cosDeviceContext* ctx, unsigned char type,
                                 unsigned char* buffer, unsigned long* length) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getSensorImage(dev, ctx, type, buffer, length);
    });
}

COSAPI_RET COSAPI_GetEnrollFPData(void* handle, const _cosDeviceContext* ctx, unsigned char* buffer,
                                  unsigned long* length) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getEnrollFPData(dev, ctx, buffer, length);
    });
}

// Has the same signature as COSAPI_GetEnrollFPData, so the compiler will not notice if the two are
// swapped. The matching import is COSAPI_ImportFPModule, not COSAPI_ImportFPData.
COSAPI_RET COSAPI_GetEnrollFPModule(void* handle, const _cosDeviceContext* ctx,
                                    unsigned char* buffer, unsigned long* length) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getEnrollFPModule(dev, ctx, buffer, length);
    });
}

COSAPI_RET COSAPI_ImportFPData(void* handle, const _cosDeviceContext* ctx,
                               const unsigned char* data, unsigned long length) {
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.importFPData(dev, ctx, data, length); });
}

COSAPI_RET COSAPI_ImportFPModule(void* handle, const _cosDeviceContext* ctx,
                                 const unsigned char* data, unsigned long length) {
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.importFPModule(dev, ctx, data, length); });
}

// `name` comes without a length, so it has to be NUL-terminated; COSAPI_ReadFPName, in contrast,
// takes a length pointer beside its buffer.
COSAPI_RET COSAPI_WriteFPName(void* handle, const _cosDeviceContext* ctx,
                              const _COSAPI_FPRecord* record, const char* name) {
    return forwardFP(
        handle, [&](FPAPI& api, void* dev) { return api.writeFPName(dev, ctx, record, name); });
}

COSAPI_RET COSAPI_ReadFPName(void* handle, const _cosDeviceContext* ctx,
                             const _COSAPI_FPRecord* record, char* name, unsigned long* length) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.readFPName(dev, ctx, record, name, length);
    });
}

// The answer arrives in the single byte `state`, apart from the status, so check the status before
// reading it.
COSAPI_RET COSAPI_GetFPVerifyState(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* record, unsigned char* state) {
    return forwardFP(handle, [&](FPAPI& api, void* dev) {
        return api.getFPVerifyState(dev, ctx, record, state);
    });
}

COSAPI_RET COSAPI_SetFPSensorParam(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPSensorParam* param) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.setFPSensorParam(dev, ctx, param); });
}

// The parameter block holds three plain integers and owns no memory, so the caller has nothing to
// release afterwards.
COSAPI_RET COSAPI_GetFPSensorParam(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_FPSensorParam* param) {
    return forwardFP(handle,
                     [&](FPAPI& api, void* dev) { return api.getFPSensorParam(dev, ctx, param); });
}
