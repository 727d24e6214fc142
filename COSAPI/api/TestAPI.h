/*
 * Supplies a default for each self-test that returns NOT_SUPPORTED without reaching the device, so
 * a family's class overrides just the tests it has.
 */
#ifndef COSAPI_API_TESTAPI_H
#define COSAPI_API_TESTAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Module self-tests of one connection; what a family does not offer answers NOT_SUPPORTED.
class TestAPI {
  public:
    virtual ~TestAPI() = default;

    virtual COSAPI_RET testSM4(void*, const _cosDeviceContext*, unsigned char) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET testSM2(void*, const _cosDeviceContext*, unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET checkDeviceValid(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET writeIndexFile(void*, const _cosDeviceContext*, unsigned char,
                                      unsigned short, unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
    // On the default path the value behind the last pointer stays unwritten, so a caller must not
    // take what it held before for a usage figure.
    virtual COSAPI_RET getQuantumKeyUsage(void*, const _cosDeviceContext*, unsigned char,
                                          unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
