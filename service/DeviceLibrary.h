/*
 * Defines the abstract boundary between the service's device handling and the COSAPI library.
 * Elements filled in by enumDevice are what connect takes, and connect in turn delivers the opaque
 * handle that the module calls work on until disConnect. Outcomes are reported as COSAPI_RET
 * codes, with data coming back through pointers that the caller supplies. Apart from the
 * destructor the members are pure, so an implementation must define them all before it can be
 * created.
 */
#ifndef SERVICE_DEVICELIBRARY_H
#define SERVICE_DEVICELIBRARY_H

#include <cstdint>

#include "COSAPI/COSAPI.h"

// The device library's public calls that the service's device handling makes, one
// member per call with the call's arguments, and the library's pause. The service
// holds the library through this class so that tests can stand in for it.
class DeviceLibrary {
  public:
    // Virtual so that deleting an implementation through a pointer to this class runs the
    // implementation's own destructor.
    virtual ~DeviceLibrary() = default;

    virtual COSAPI_RET enumDevice(const _cosDeviceContext* ctx, _COSAPI_ENUM_ELEMENT* elements,
                                  unsigned long* count) = 0;
    // The handle is returned through a pointer because the return value is taken up by the status;
    // check the status before using the handle.
    virtual COSAPI_RET connect(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* ctx,
                               void** handle) = 0;
    virtual COSAPI_RET disConnect(void* handle, const _cosDeviceContext* ctx) = 0;
    virtual COSAPI_RET setLibraryConfigure(int value) = 0;
    virtual COSAPI_RET getDeviceInfo(void* handle, const _cosDeviceContext* ctx, unsigned int flags,
                                     _COSAPI_DevInfo* info) = 0;
    virtual COSAPI_RET checkDeviceValid(void* handle, const _cosDeviceContext* ctx) = 0;
    virtual COSAPI_RET switchSerialParameter(void* handle, const _cosDeviceContext* ctx,
                                             unsigned int baudRate, unsigned char p1,
                                             unsigned char p2, unsigned char p3,
                                             unsigned char p4) = 0;
    virtual COSAPI_RET setUSBSelectiveSuspend(void* handle, const _cosDeviceContext* ctx,
                                              unsigned long idleMilliseconds) = 0;

    // The loader calls take just the connection, so an implementation supplies any further
    // arguments that the library function wants.
    virtual COSAPI_RET toLoader(void* handle, const _cosDeviceContext* ctx) = 0;
    virtual COSAPI_RET toLoaderV2(void* handle, const _cosDeviceContext* ctx) = 0;
    // The user pointer is opaque to this interface and accompanies the callback, which lets the
    // caller reach its own state from a plain function.
    virtual COSAPI_RET updateCOS(void* handle, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user) = 0;
    virtual COSAPI_RET downloadCOS(void* handle, const _cosDeviceContext* ctx,
                                   const unsigned char* image, unsigned long length,
                                   COSAPI_ProgressCallback progress, void* user) = 0;
    virtual COSAPI_RET clearCOS(void* handle, const _cosDeviceContext* ctx) = 0;
    virtual COSAPI_RET calibrateFP(void* handle, const _cosDeviceContext* ctx) = 0;

    // Enrolment is split in two: this call hands over the request, and getEnrollFPState is the
    // separate call through which the state and the record are fetched. verifyFP and
    // getVerifyFPState are divided the same way.
    virtual COSAPI_RET enrollFP(void* handle, const _cosDeviceContext* ctx,
                                const _COSAPI_EnrollFPMessage* message) = 0;
    virtual COSAPI_RET getEnrollFPState(void* handle, const _cosDeviceContext* ctx,
                                        _COSAPI_FPRecord* out) = 0;
    virtual COSAPI_RET verifyFP(void* handle, const _cosDeviceContext* ctx,
                                const _COSAPI_VerifyFPMessage* message) = 0;
    virtual COSAPI_RET getVerifyFPState(void* handle, const _cosDeviceContext* ctx,
                                        _COSAPI_VerifyFPResult* results, unsigned long* count) = 0;
    virtual COSAPI_RET abortFP(void* handle, const _cosDeviceContext* ctx) = 0;
    virtual COSAPI_RET getFPList(void* handle, const _cosDeviceContext* ctx,
                                 _COSAPI_FPRecord* records, unsigned long* count) = 0;
    // The count is passed by value since the records are only read; getFPList takes a pointer
    // because it has a number to give back.
    virtual COSAPI_RET deleteFP(void* handle, const _cosDeviceContext* ctx,
                                const _COSAPI_FPRecord* records, unsigned long count) = 0;

    virtual void sleep(uint32_t milliseconds) = 0;
};

#endif
