#ifndef COSAPI_DISK_DISKAPI_VEXODISK_H
#define COSAPI_DISK_DISKAPI_VEXODISK_H

#include <type_traits>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/disk/DiskVolumeAPI.h"

// The Vexo disks' lock and partitions, always under the transport's channel key. Their
// lock sectors carry no trailer and the disk needs no pause after them.
class DiskAPI_VexoDisk : public DiskVolumeAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo> {
  public:
    // Partitions that _VexoUSBDevLunInfoAll holds.
    static constexpr unsigned long kAllPartitions =
        std::extent<decltype(_VexoUSBDevLunInfoAll::lunInfo)>::value;

    explicit DiskAPI_VexoDisk(BaseAPIEx_Vexo* transport) : DiskVolumeAPI(transport) {}

    // The partition argument is not read.
    COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) override;
    COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) override;
    // At most four partitions (those of getAllPartitionInfo); null `records`: the count.
    COSAPI_RET getPartitionInfo(void* dev, const _cosDeviceContext* ctx, _COSAPI_LunInfo* records,
                                unsigned long* count) override;
    // The disk's own partition records; null `records`: the count.
    COSAPI_RET getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                _VexoUSBDevLunInfo* records, unsigned long* count);
    // The first four partitions; more are BUFFER_TOO_SMALL with their number stored.
    COSAPI_RET getAllPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                   _VexoUSBDevLunInfoAll* all);
};

#endif
