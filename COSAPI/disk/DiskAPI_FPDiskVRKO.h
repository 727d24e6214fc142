#ifndef COSAPI_DISK_DISKAPI_FPDISKVRKO_H
#define COSAPI_DISK_DISKAPI_FPDISKVRKO_H

#include "COSAPI/disk/DiskVolumeAPI.h"

// The VRKO disk's (and the tax-control disk's) two partitions, always under the
// transport's channel key.
class DiskAPI_FPDiskVRKO : public DiskVolumeAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo> {
  public:
    explicit DiskAPI_FPDiskVRKO(BaseAPIEx_Vexo* transport) : DiskVolumeAPI(transport) {}

    COSAPI_RET getSectorSize(void* dev, const _cosDeviceContext* ctx, unsigned long* size) override;
    // Locks unless both partitions read locked; the partition argument is not read.
    COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) override;
    // Partition 1 or 2.
    COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx,
                          unsigned long partition) override;
    COSAPI_RET getPartitionInfo(void* dev, const _cosDeviceContext* ctx, _COSAPI_LunInfo* records,
                                unsigned long* count) override;
    // Partition 1 or 2.
    COSAPI_RET getLockStatus(void* dev, const _cosDeviceContext* ctx, unsigned long partition,
                             unsigned char* locked) override;
};

#endif
