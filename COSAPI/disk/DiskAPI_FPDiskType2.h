#ifndef COSAPI_DISK_DISKAPI_FPDISKTYPE2_H
#define COSAPI_DISK_DISKAPI_FPDISKTYPE2_H

#include "COSAPI/disk/DiskAPI_FPDiskBase.h"

// Also writes the partition table, always under the transport's channel key.
class DiskAPI_FPDiskType2 : public DiskAPI_FPDiskBase {
  public:
    using DiskAPI_FPDiskBase::DiskAPI_FPDiskBase;

    // At most 20 records; the records' flags and sector size are not sent.
    COSAPI_RET setPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_LunInfo* records, unsigned long count) override;
};

#endif
