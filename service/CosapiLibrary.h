#ifndef SERVICE_COSAPILIBRARY_H
#define SERVICE_COSAPILIBRARY_H

#include "service/DeviceLibrary.h"

// The device library itself: every member calls the public function of its name.
class CosapiLibrary : public DeviceLibrary {
  public:
    // The override on each member turns a signature that drifts from the base class into a compile
    // error instead of a silent new overload.
    COSAPI_RET enumDevice(const _cosDeviceContext* ctx, _COSAPI_ENUM_ELEMENT* elements,
                          unsigned long* count) override;
    COSAPI_RET connect(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* ctx,
                       void** handle) override;
    COSAPI_RET disConnect(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET setLibraryConfigure(int value) override;
    COSAPI_RET getDeviceInfo(void* handle, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET checkDeviceValid(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET switchSerialParameter(void* handle, const _cosDeviceContext* ctx,
                                     unsigned int baudRate, unsigned char p1, unsigned char p2,
                                     unsigned char p3, unsigned char p4) override;
    COSAPI_RET setUSBSelectiveSuspend(void* handle, const _cosDeviceContext* ctx,
                                      unsigned long idleMilliseconds) override;
    // This member and toLoaderV2 have the same signature, so calling the wrong one compiles
    // without complaint; the choice rests with the caller.
    COSAPI_RET toLoader(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET toLoaderV2(void* handle, const _cosDeviceContext* ctx) override;
    // The signature matches downloadCOS argument for argument, so a mix-up between the two shows
    // only at run time.
    COSAPI_RET updateCOS(void* handle, const _cosDeviceContext* ctx, const unsigned char* image,
                         unsigned long length, COSAPI_ProgressCallback progress,
                         void* user) override;
    COSAPI_RET downloadCOS(void* handle, const _cosDeviceContext* ctx, const unsigned char* image,
                           unsigned long length, COSAPI_ProgressCallback progress,
                           void* user) override;
    COSAPI_RET clearCOS(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET calibrateFP(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET enrollFP(void* handle, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override;
    // Only a record comes back besides the status, while the verification counterpart below fills
    // an array of results and a count.
    COSAPI_RET getEnrollFPState(void* handle, const _cosDeviceContext* ctx,
                                _COSAPI_FPRecord* out) override;
    COSAPI_RET verifyFP(void* handle, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage* message) override;
    COSAPI_RET getVerifyFPState(void* handle, const _cosDeviceContext* ctx,
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override;
    COSAPI_RET abortFP(void* handle, const _cosDeviceContext* ctx) override;
    COSAPI_RET getFPList(void* handle, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* handle, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;
    // Overridden along with the device calls, so that code waiting through the interface gets a
    // real pause with this class.
    void sleep(uint32_t milliseconds) override;
};

#endif
