/*
 * Moves whole sectors by control requests that travel inside a device context instead of a command
 * set. Reads and writes first go through byteCount, which gets the sector size from sectorSize and
 * so may send a size request ahead of the first transfer. The size is kept in m_sectorSize and
 * shared by later transfers.
 */
#include "COSAPI/devices/DiskAPI_CCoreBlockDisk.h"

#include <limits>

#include "COSAPI/devices/BlockDiskRequests.h"

COSAPI_RET DiskAPI_CCoreBlockDisk::request(void* dev, const _cosDeviceContext* ctx, uint32_t code,
                                           void* record) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The code and the record go into a local context, so the caller's stays unchanged. The record
    // is passed by address and brings results back, so it must live until sendCommand returns.
    _cosDeviceContext local;
    const COSAPI_RET ret = BaseAPIEx::init_cosctx(ctx, &local);
    if (ret != cosret::OK) {
        return ret;
    }
    local.operation = code;
    local.operationArgument = record;
    return m_baseAPI->sendCommand(dev, &local, nullptr, nullptr, nullptr, nullptr, nullptr);
}

COSAPI_RET DiskAPI_CCoreBlockDisk::getSectorSize(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned long* size) {
    if (size == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _device_paramter_getsize_sd record{};
    const COSAPI_RET ret = request(dev, ctx, blockdisk::kGetSectorSize, &record);
    if (ret != cosret::OK) {
        return ret;
    }
    // A reported 0 is handed to the caller with OK but does not replace a size known from before.
    // Each direct call asks the disk again and so refreshes the kept value.
    if (record.sectorSize != 0) {
        m_sectorSize = record.sectorSize;
    }
    *size = record.sectorSize;
    return cosret::OK;
}

COSAPI_RET DiskAPI_CCoreBlockDisk::sectorSize(void* dev, const _cosDeviceContext* ctx,
                                              uint64_t* size) {
    if (m_sectorSize == 0) {
        unsigned long reported = 0;
        const COSAPI_RET ret = getSectorSize(dev, ctx, &reported);
        if (ret != cosret::OK) {
            return ret;
        }
        // Stops a size of 0 here, which also keeps the division in byteCount from dividing by
        // zero.
        if (reported == 0) {
            return cosret::RECEIVE_DATA_INVALID;
        }
    }
    *size = m_sectorSize;
    return cosret::OK;
}

COSAPI_RET DiskAPI_CCoreBlockDisk::byteCount(void* dev, const _cosDeviceContext* ctx,
                                             const void* buffer, unsigned long count,
                                             uint64_t* bytes) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (buffer == nullptr || count == 0) {
        return cosret::ARGUMENTBAD;
    }
    uint64_t size = 0;
    const COSAPI_RET ret = sectorSize(dev, ctx, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    // Dividing the limit avoids the overflow that a test on the product would already have
    // suffered. With 512-byte sectors a count of 8 gives 4096 bytes, while a count of 2 to the
    // power of 55 would reach 2 to the power of 64 and is refused.
    if (count > std::numeric_limits<uint64_t>::max() / size) {
        return cosret::ARGUMENTBAD;
    }
    *bytes = count * size;
    return cosret::OK;
}

COSAPI_RET DiskAPI_CCoreBlockDisk::readBlockData(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned long sector, unsigned char* buffer,
                                                 unsigned long count) {
    // The byte count starts at 0 and is filled in by byteCount; if that fails, no read request is
    // sent.
    _device_paramter_read_sd record{sector, buffer, 0};
    const COSAPI_RET ret = byteCount(dev, ctx, buffer, count, &record.byteCount);
    return ret != cosret::OK ? ret : request(dev, ctx, blockdisk::kReadSectors, &record);
}

COSAPI_RET DiskAPI_CCoreBlockDisk::writeBlockData(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned long sector, const unsigned char* data,
                                                  unsigned long count) {
    _device_paramter_write_sd record{sector, data, 0};
    const COSAPI_RET ret = byteCount(dev, ctx, data, count, &record.byteCount);
    return ret != cosret::OK ? ret : request(dev, ctx, blockdisk::kWriteSectors, &record);
}

COSAPI_RET DiskAPI_CCoreBlockDisk::lockDisk(void*, const _cosDeviceContext*, unsigned long) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DiskAPI_CCoreBlockDisk::unlockDisk(void*, const _cosDeviceContext*, unsigned long) {
    return cosret::NOT_SUPPORTED;
}
