/*
 * Gives every key-store operation a default body that returns NOT_SUPPORTED and touches none of
 * its arguments. A family overrides the operations it has, and calls to the rest through the base
 * pointer land in these defaults. A class that overrides nothing can still be built, so a new
 * operation added here with a default leaves existing families compiling. Callers must test the
 * result before they read an output, since a default leaves buffers and lengths as they were.
 */
#ifndef COSAPI_API_TQBNAPI_H
#define COSAPI_API_TQBNAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// The bank key-store interface; what a family does not offer answers NOT_SUPPORTED.
class TQBNAPI {
  public:
    // Core_Get deletes the object held in the caller's pointer through the interface type when the
    // transport cannot be had, so the destructor has to be virtual.
    virtual ~TQBNAPI() = default;

    virtual COSAPI_RET getKeyID(void*, const _cosDeviceContext*, unsigned int, unsigned char*,
                                unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    // The answer comes back in the last argument, apart from the return code, so NOT_SUPPORTED
    // must not be read as "no key loaded".
    virtual COSAPI_RET keyLoaded(void*, const _cosDeviceContext*, unsigned int, unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET genKeyPair(void*, const _cosDeviceContext*, unsigned int, unsigned int,
                                  unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET exportPubKey(void*, const _cosDeviceContext*, unsigned int, unsigned char*,
                                    unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET importMainKey(void*, const _cosDeviceContext*, const unsigned char*,
                                     const unsigned char*, unsigned int, unsigned int,
                                     unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    // An override must repeat these parameter types exactly, the two trailing bytes included;
    // otherwise it is a separate function that hides this one, and calls through the base still
    // answer NOT_SUPPORTED.
    virtual COSAPI_RET importWorkKey(void*, const _cosDeviceContext*, const unsigned char*,
                                     const unsigned char*, unsigned int, unsigned int, unsigned int,
                                     unsigned char, unsigned char) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET encryptWithWorkKey(void*, const _cosDeviceContext*, const unsigned char*,
                                          unsigned int, const unsigned char*, unsigned char*,
                                          unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET decryptWithWorkKey(void*, const _cosDeviceContext*, const unsigned char*,
                                          unsigned int, const unsigned char*, unsigned char*,
                                          unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET destroySEKey(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET whoAmI(void*, const _cosDeviceContext*, unsigned char*, unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getFlashID(void*, const _cosDeviceContext*, unsigned char*, unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET writeCert(void*, const _cosDeviceContext*, unsigned int,
                                 const unsigned char*, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET deleteCert(void*, const _cosDeviceContext*, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET readCert(void*, const _cosDeviceContext*, unsigned int, unsigned char*,
                                unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getFreeSpaceSize(void*, const _cosDeviceContext*, unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET deleteAllCerts(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
