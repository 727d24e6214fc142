#ifndef COSAPI_DEVICES_DISKAPI_CCOREBLOCKDISK_H
#define COSAPI_DEVICES_DISKAPI_CCOREBLOCKDISK_H

#include <cstdint>

#include "COSAPI/api/DiskAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"

// Sectors of the CCore block disk, moved by control requests of the I/O layer. Byte
// counts use the sector size the disk reports, asked once and kept: a guessed size
// would move the wrong bytes.
class DiskAPI_CCoreBlockDisk : public DiskAPI {
  public:
    explicit DiskAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore* transport) : m_baseAPI(transport) {}
    ~DiskAPI_CCoreBlockDisk() override = default;
    DiskAPI_CCoreBlockDisk(const DiskAPI_CCoreBlockDisk&) = delete;
    DiskAPI_CCoreBlockDisk& operator=(const DiskAPI_CCoreBlockDisk&) = delete;

    // `count` sectors from `sector`. A null buffer or a count of 0 is ARGUMENTBAD, as is
    // a byte count beyond 64 bits; a reported sector size of 0 is RECEIVE_DATA_INVALID.
    COSAPI_RET readBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long sector,
                             unsigned char* buffer, unsigned long count) override;
    COSAPI_RET writeBlockData(void* dev, const _cosDeviceContext* ctx, unsigned long sector,
                              const unsigned char* data, unsigned long count) override;
    // The size the disk reports, kept for the byte counts when it is not 0. A null
    // output is ARGUMENTBAD.
    COSAPI_RET getSectorSize(void* dev, const _cosDeviceContext* ctx, unsigned long* size) override;
    // NOT_SUPPORTED.
    COSAPI_RET lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long lun) override;
    COSAPI_RET unlockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long lun) override;

  private:
    // One control request: `code` with `record` in a copy of the caller's context.
    COSAPI_RET request(void* dev, const _cosDeviceContext* ctx, uint32_t code, void* record);
    // The disk's sector size, asked on first use.
    COSAPI_RET sectorSize(void* dev, const _cosDeviceContext* ctx, uint64_t* size);
    // The bytes of `count` sectors, checked.
    COSAPI_RET byteCount(void* dev, const _cosDeviceContext* ctx, const void* buffer,
                         unsigned long count, uint64_t* bytes);

    uint64_t m_sectorSize = 0;  // 0 until the disk has reported it
    BaseAPIEx_CCoreCryptStore* m_baseAPI;
};

#endif
