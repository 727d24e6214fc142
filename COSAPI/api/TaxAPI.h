/*
 * Declares the tax-disk operations with bodies that ignore their arguments and answer
 * NOT_SUPPORTED, so a family overrides just what its device can do. Nothing is kept in this class:
 * the device handle and the context come in with each call. The defaults write no outputs, which
 * makes the return code the first thing a caller must check.
 */
#ifndef COSAPI_API_TAXAPI_H
#define COSAPI_API_TAXAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Operations of the tax-control disk; what a family does not offer answers NOT_SUPPORTED.
class TaxAPI {
  public:
    // Lets a core or a caller delete a family's object through a TaxAPI pointer.
    virtual ~TaxAPI() = default;

    // The length is passed by value, so the caller fixes the size in advance and no count comes
    // back; readProtectPubKey and exportKeys take a pointer instead.
    virtual COSAPI_RET getChallenge(void*, const _cosDeviceContext*, unsigned char*,
                                    unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET initKey(void*, const _cosDeviceContext*, unsigned char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET importManagePubKey(void*, const _cosDeviceContext*, const unsigned char*,
                                          unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET readProtectPubKey(void*, const _cosDeviceContext*, unsigned char*,
                                         unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET exportKeys(void*, const _cosDeviceContext*, unsigned char, unsigned char*,
                                  unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // Input comes first as pointer and length, then the output buffer with a length pointer.
    // openDiskOnline and openDiskOffline have the same parameter types, so the compiler will not
    // notice one called in place of another.
    virtual COSAPI_RET internalAuth(void*, const _cosDeviceContext*, const unsigned char*,
                                    unsigned long, unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET openDiskOnline(void*, const _cosDeviceContext*, const unsigned char*,
                                      unsigned long, unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET openDiskOffline(void*, const _cosDeviceContext*, const unsigned char*,
                                       unsigned long, unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET externalAuth(void*, const _cosDeviceContext*, unsigned char,
                                    const unsigned char*, unsigned long, const unsigned char*,
                                    unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getAuthState(void*, const _cosDeviceContext*, unsigned int, unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET clearAuthState(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setWorkMode(void*, const _cosDeviceContext*, unsigned char) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getWorkMode(void*, const _cosDeviceContext*, unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
