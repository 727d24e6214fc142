/*
 * Two concrete device-family classes for tests. They override operations of DevAPI and DiskAPI
 * with bodies that do nothing but answer OK. No argument is read and no output is written. A test
 * can create them directly or wrap them in a derived class that adds its own bookkeeping.
 */
#ifndef TESTS_UNIT_FRONT_API_DOUBLES_H
#define TESTS_UNIT_FRONT_API_DOUBLES_H

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/api/DiskAPI.h"

// Families that fill only the operations every family must have.
class BareDev : public DevAPI {
  public:
    COSAPI_RET getSupportedDevInfo(unsigned int*) override { return cosret::OK; }
    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                             _COSAPI_DevInfo*) override {
        return cosret::OK;
    }
};

class BareDisk : public DiskAPI {
  public:
    COSAPI_RET readBlockData(void*, const _cosDeviceContext*, unsigned long, unsigned char*,
                             unsigned long) override {
        return cosret::OK;
    }
    COSAPI_RET writeBlockData(void*, const _cosDeviceContext*, unsigned long, const unsigned char*,
                              unsigned long) override {
        return cosret::OK;
    }
    // The size pointer stays untouched, so a caller must initialise its variable before the call
    // and must not take OK as proof of a value.
    COSAPI_RET getSectorSize(void*, const _cosDeviceContext*, unsigned long*) override {
        return cosret::OK;
    }
    COSAPI_RET lockDisk(void*, const _cosDeviceContext*, unsigned long) override {
        return cosret::OK;
    }
    COSAPI_RET unlockDisk(void*, const _cosDeviceContext*, unsigned long) override {
        return cosret::OK;
    }
};

#endif
