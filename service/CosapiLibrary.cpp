/*
 * Carries the service's device calls through to the COSAPI functions, handing over the arguments
 * as they came and returning the library's code unchanged. No state is kept between calls: the
 * handle that connect delivers stays with the caller, who passes it back into the later calls.
 * Nothing is checked, retried or logged on the way, so a caller sees exactly what the library
 * answered. Two calls add fixed arguments of their own, and the pause comes from the library's
 * utility code rather than its public calls.
 */
#include "service/CosapiLibrary.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

COSAPI_RET CosapiLibrary::enumDevice(const _cosDeviceContext* ctx, _COSAPI_ENUM_ELEMENT* elements,
                                     unsigned long* count) {
    return COSAPI_EnumDevice(ctx, elements, count);
}

// The library writes the new connection through the caller's pointer; this object keeps no copy,
// so the caller must hold on to it in order to disconnect later.
COSAPI_RET CosapiLibrary::connect(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* ctx,
                                  void** handle) {
    return COSAPI_Connect(element, ctx, handle);
}

COSAPI_RET CosapiLibrary::disConnect(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_DisConnect(handle, ctx);
}

// Takes neither a handle nor a context, so the value is not tied to one connection.
COSAPI_RET CosapiLibrary::setLibraryConfigure(int value) {
    return COSAPI_SetLibraryConfigure(value);
}

COSAPI_RET CosapiLibrary::getDeviceInfo(void* handle, const _cosDeviceContext* ctx,
                                        unsigned int flags, _COSAPI_DevInfo* info) {
    return COSAPI_GetDeviceInfo(handle, ctx, flags, info);
}

// The library's function carries a Test_ prefix that the member's name leaves out; search for that
// longer name when following this call.
COSAPI_RET CosapiLibrary::checkDeviceValid(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_Test_CheckDeviceValid(handle, ctx);
}

// The four single-byte parameters share one type, so the compiler would not notice two of them
// swapped; their order here must stay that of the library call.
COSAPI_RET CosapiLibrary::switchSerialParameter(void* handle, const _cosDeviceContext* ctx,
                                                unsigned int baudRate, unsigned char p1,
                                                unsigned char p2, unsigned char p3,
                                                unsigned char p4) {
    return COSAPI_SwitchSerialParameter(handle, ctx, baudRate, p1, p2, p3, p4);
}

COSAPI_RET CosapiLibrary::setUSBSelectiveSuspend(void* handle, const _cosDeviceContext* ctx,
                                                 unsigned long idleMilliseconds) {
    return COSAPI_SetUSBSelectiveSuspend(handle, ctx, idleMilliseconds);
}

// The library function takes two more arguments than the interface offers; both are fixed at 0
// here, so a caller cannot choose them.
COSAPI_RET CosapiLibrary::toLoader(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_FPModule_ToLoader(handle, ctx, 0, 0);
}

// Fixes the same two trailing arguments at 0 as toLoader does, but calls the separate V2 function;
// neither falls back to the other when it fails.
COSAPI_RET CosapiLibrary::toLoaderV2(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_FPModule_ToLoader_V2(handle, ctx, 0, 0);
}

// The callback and its user pointer go to the library untouched, so progress is reported straight
// to the caller's function without passing through this class.
COSAPI_RET CosapiLibrary::updateCOS(void* handle, const _cosDeviceContext* ctx,
                                    const unsigned char* image, unsigned long length,
                                    COSAPI_ProgressCallback progress, void* user) {
    return COSAPI_FPModule_UpdateCOS(handle, ctx, image, length, progress, user);
}

COSAPI_RET CosapiLibrary::downloadCOS(void* handle, const _cosDeviceContext* ctx,
                                      const unsigned char* image, unsigned long length,
                                      COSAPI_ProgressCallback progress, void* user) {
    return COSAPI_FPModule_DownloadCOS(handle, ctx, image, length, progress, user);
}

COSAPI_RET CosapiLibrary::clearCOS(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_FPModule_ClearCOS(handle, ctx);
}

COSAPI_RET CosapiLibrary::calibrateFP(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_CalibrateFP(handle, ctx);
}

COSAPI_RET CosapiLibrary::enrollFP(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_EnrollFPMessage* message) {
    return COSAPI_EnrollFP(handle, ctx, message);
}

COSAPI_RET CosapiLibrary::getEnrollFPState(void* handle, const _cosDeviceContext* ctx,
                                           _COSAPI_FPRecord* out) {
    return COSAPI_GetEnrollFPState(handle, ctx, out);
}

COSAPI_RET CosapiLibrary::verifyFP(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_VerifyFPMessage* message) {
    return COSAPI_VerifyFP(handle, ctx, message);
}

// The count travels as a pointer, so whatever the library stores there reaches the caller
// directly, with no clamping or check against the results array here.
COSAPI_RET CosapiLibrary::getVerifyFPState(void* handle, const _cosDeviceContext* ctx,
                                           _COSAPI_VerifyFPResult* results, unsigned long* count) {
    return COSAPI_GetVerifyFPState(handle, ctx, results, count);
}

COSAPI_RET CosapiLibrary::abortFP(void* handle, const _cosDeviceContext* ctx) {
    return COSAPI_AbortFP(handle, ctx);
}

COSAPI_RET CosapiLibrary::getFPList(void* handle, const _cosDeviceContext* ctx,
                                    _COSAPI_FPRecord* records, unsigned long* count) {
    return COSAPI_GetFPList(handle, ctx, records, count);
}

COSAPI_RET CosapiLibrary::deleteFP(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* records, unsigned long count) {
    return COSAPI_DeleteFP(handle, ctx, records, count);
}

// The wait uses the library's own utility function, the one member here that has no status to
// return.
void CosapiLibrary::sleep(uint32_t milliseconds) {
    CommUtil_Sleep(milliseconds);
}
