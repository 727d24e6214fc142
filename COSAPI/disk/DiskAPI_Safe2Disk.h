#ifndef COSAPI_DISK_DISKAPI_SAFE2DISK_H
#define COSAPI_DISK_DISKAPI_SAFE2DISK_H

#include "COSAPI/disk/DiskVolumeAPI.h"

// Raw sectors of the secure disk and its partition table. Block transfers are plain,
// one exchange each; the table travels under the transport's channel key.
class DiskAPI_Safe2Disk : public DiskVolumeAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk> {
  public:
    explicit DiskAPI_Safe2Disk(BaseAPIEx_SafeDisk* transport) : DiskAPI_Safe2Disk(transport, 0) {}

    // `count` sectors of 512 bytes from `sector`. A count of 0, a sector number beyond 32
    // bits and more sectors than the transport carries (200 read, 199 written) are
    // refused before anything is sent.
    COSAPI_RET readBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long sector,
                             unsigned char* buffer, unsigned long count) override;
    COSAPI_RET writeBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long sector,
                              const unsigned char* data, unsigned long count) override;
    COSAPI_RET getPartitionInfo(void* dev, const _cosDeviceContext* ctx, _COSAPI_LunInfo* records,
                                unsigned long* count) override;

  protected:
    // `sectorBase` is added to every sector number the caller gives.
    DiskAPI_Safe2Disk(BaseAPIEx_SafeDisk* transport, unsigned long long sectorBase)
        : DiskVolumeAPI(transport), m_sectorBase(sectorBase) {}

  private:
    // The first checks, the count and the block CDB of `head`.
    COSAPI_RET blockCdb(const unsigned char (&head)[3], unsigned long sector, unsigned long count,
                        unsigned long limit, unsigned char (&cdb)[disk_cdb::kSize]) const;

    unsigned long long m_sectorBase;
};

#endif
