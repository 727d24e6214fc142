#ifndef COSAPI_DISK_DISKAPI_FPDISKBASE_H
#define COSAPI_DISK_DISKAPI_FPDISKBASE_H

#include "COSAPI/disk/DiskVolumeAPI.h"

// The fingerprint disks' protected partition: lock, unlock, status and the partition
// table, under the channel key when constructed with the channel flag.
class DiskAPI_FPDiskBase : public DiskVolumeAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo> {
  public:
    DiskAPI_FPDiskBase(BaseAPIEx_VexoTR* transport, bool channel)
        : DiskVolumeAPI(transport),
          m_channelParam(channel && transport != nullptr ? &transport->m_cryptParam : nullptr) {}

    COSAPI_RET getSectorSize(void* dev, const _cosDeviceContext* ctx, unsigned long* size) override;
    // The partition argument is not read.
    COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) override;
    // Partition 1 only.
    COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx,
                          unsigned long partition) override;
    COSAPI_RET getPartitionInfo(void* dev, const _cosDeviceContext* ctx, _COSAPI_LunInfo* records,
                                unsigned long* count) override;
    // Partition 1 only.
    COSAPI_RET getLockStatus(void* dev, const _cosDeviceContext* ctx, unsigned long partition,
                             unsigned char* locked) override;

  protected:
    const CmdCryptParam* m_channelParam;
};

class DiskAPI_FPDiskType1 : public DiskAPI_FPDiskBase {
  public:
    using DiskAPI_FPDiskBase::DiskAPI_FPDiskBase;
};

#endif
