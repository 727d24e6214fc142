/*
 * Defines block access to a disk as an abstract class. Reading, writing, the sector size and
 * locking are pure virtual, so a family has to define all of them before it can be instantiated,
 * while the rest fall back to a refusal. No state is kept here, so each call names the handle and
 * the block or lun it works on.
 */
#ifndef COSAPI_API_DISKAPI_H
#define COSAPI_API_DISKAPI_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"

// Block access of the disk families. The partition and lock-state operations are
// optional and answer NOT_SUPPORTED by default.
class DiskAPI {
  public:
    virtual ~DiskAPI() = default;

    virtual COSAPI_RET readBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long block,
                                     unsigned char* buffer, unsigned long length) = 0;
    virtual COSAPI_RET writeBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long block,
                                      const unsigned char* data, unsigned long length) = 0;
    virtual COSAPI_RET getSectorSize(void* dev, const _cosDeviceContext* ctx,
                                     unsigned long* size) = 0;
    virtual COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long lun) = 0;
    virtual COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long lun) = 0;
    // The default writes neither the records nor the count, so after NOT_SUPPORTED both still hold
    // what the caller put there.
    virtual COSAPI_RET getPartitionInfo(void*, const _cosDeviceContext*, _COSAPI_LunInfo*,
                                        unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setPartitionInfo(void*, const _cosDeviceContext*, const _COSAPI_LunInfo*,
                                        unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    // The state byte is written by an override alone; test the return code before reading it.
    virtual COSAPI_RET getLockStatus(void*, const _cosDeviceContext*, unsigned long,
                                     unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
