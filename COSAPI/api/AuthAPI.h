/*
 * Gives the PIN operations of a connection as a class whose default bodies ignore their arguments
 * and return NOT_SUPPORTED. A family overrides just the operations it has, so a caller can try any
 * of them through the base and learn from the return code whether it exists. The class holds no
 * state: handle and context come in with each call.
 */
#ifndef COSAPI_API_AUTHAPI_H
#define COSAPI_API_AUTHAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// PIN operations of one connection; what a family does not offer answers NOT_SUPPORTED.
class AuthAPI {
  public:
    // Virtual, so that deleting a family object through an AuthAPI pointer runs the family's own
    // destructor.
    virtual ~AuthAPI() = default;

    virtual COSAPI_RET initPIN(void*, const _cosDeviceContext*, unsigned char, const unsigned char*,
                               unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET verifyPIN(void*, const _cosDeviceContext*, unsigned char,
                                 const unsigned char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET changePIN(void*, const _cosDeviceContext*, unsigned char,
                                 const unsigned char*, unsigned long, const unsigned char*,
                                 unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes two byte strings, each with its own unsigned char in front, where changePIN has one
    // unsigned char for both.
    virtual COSAPI_RET reloadPIN(void*, const _cosDeviceContext*, unsigned char,
                                 const unsigned char*, unsigned long, unsigned char,
                                 const unsigned char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    // The default leaves the output unwritten, so the return code has to be tested before the
    // count is read.
    virtual COSAPI_RET getRetryCount(void*, const _cosDeviceContext*, unsigned char,
                                     unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getPINInitState(void*, const _cosDeviceContext*, unsigned char,
                                       unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET clearPINState(void*, const _cosDeviceContext*, unsigned char) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getPINVerifyState(void*, const _cosDeviceContext*, unsigned char,
                                         unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
