#ifndef COSAPI_DEVICES_BLOCKDISKREQUESTS_H
#define COSAPI_DEVICES_BLOCKDISKREQUESTS_H

#include <cstdint>

// The records of the block disk's control requests. The caller's context carries the
// request code in its operation field and the record's address in its pointer field;
// the I/O layer reads the record and moves the data itself.
namespace blockdisk {
constexpr uint32_t kGetSectorSize = 2;
constexpr uint32_t kWriteSectors = 3;
constexpr uint32_t kReadSectors = 4;
}  // namespace blockdisk

struct _device_paramter_getsize_sd {
    uint64_t sectorSize;  // filled by the I/O layer
};

struct _device_paramter_write_sd {
    uint64_t startSector;
    const unsigned char* data;
    uint64_t byteCount;
};

struct _device_paramter_read_sd {
    uint64_t startSector;
    unsigned char* buffer;
    uint64_t byteCount;
};

#endif
