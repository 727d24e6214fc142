#ifndef COSAPI_DISK_DISKAPI_FPDISKTYPE3_H
#define COSAPI_DISK_DISKAPI_FPDISKTYPE3_H

#include "COSAPI/disk/DiskAPI_FPDiskBase.h"

// Locks and unlocks under the transport's channel key whatever the flag, and unlocks
// either of two partitions.
class DiskAPI_FPDiskType3 : public DiskAPI_FPDiskBase {
  public:
    using DiskAPI_FPDiskBase::DiskAPI_FPDiskBase;

    COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) override;
    // Partition 1 or 2.
    COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx,
                          unsigned long partition) override;
};

#endif
