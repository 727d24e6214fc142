#ifndef SERVICE_FINGERDEVICE_H
#define SERVICE_FINGERDEVICE_H

#include "COSAPI/COSAPI_Records.h"

// The fingerprint calls that the service's workers make on an open connection,
// each the public library function of the same name with no connection context.
// Tests put a scripted module behind it.
class FingerDevice {
  public:
    virtual ~FingerDevice() = default;

    virtual COSAPI_RET getFPList(void* handle, _COSAPI_FPRecord* records, unsigned long* count) = 0;
    virtual COSAPI_RET enrollFP(void* handle, const _COSAPI_EnrollFPMessage* message) = 0;
    virtual COSAPI_RET getEnrollFPState(void* handle, _COSAPI_FPRecord* out) = 0;
    virtual COSAPI_RET verifyFP(void* handle, const _COSAPI_VerifyFPMessage* message) = 0;
    virtual COSAPI_RET getVerifyFPState(void* handle, _COSAPI_VerifyFPResult* results,
                                        unsigned long* count) = 0;
    virtual COSAPI_RET abortFP(void* handle) = 0;
    virtual COSAPI_RET deleteFP(void* handle, const _COSAPI_FPRecord* records,
                                unsigned long count) = 0;
};

#endif
