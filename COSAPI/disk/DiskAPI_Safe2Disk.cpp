/*
 * Turns sector numbers and counts into block commands and moves the data in a single exchange per
 * call. Reads and writes both go through blockCdb, which refuses bad requests before the link is
 * used for a transfer and adds m_sectorBase to the caller's sector. Block data is exchanged with a
 * null key, the partition table with the transport's.
 */
#include "COSAPI/disk/DiskAPI_Safe2Disk.h"

#include <algorithm>

namespace {

constexpr unsigned char kBlockReadHead[3] = {0x3C, 0x02, 0x05};
constexpr unsigned char kBlockWriteHead[3] = {0x3B, 0x05, 0x05};

}  // namespace

// Fills `cdb` only after the link, count and limit checks, in that order. `limit` differs by
// direction, so the caller passes its own.
COSAPI_RET DiskAPI_Safe2Disk::blockCdb(const unsigned char (&head)[3], unsigned long sector,
                                       unsigned long count, unsigned long limit,
                                       unsigned char (&cdb)[disk_cdb::kSize]) const {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == 0) {
        return cosret::ARGUMENTBAD;
    }
    if (count > limit) {
        return cosret::BUFFER_TOO_SMALL;
    }
    const unsigned long long first = static_cast<unsigned long long>(sector) + m_sectorBase;
    // An unsigned sum that wraps ends up below the base: with base 0x80000, a 64-bit sector of all
    // ones gives 0x7FFFF and is refused.
    if (first < m_sectorBase) {
        return cosret::ARGUMENTBAD;
    }
    return disk_range::cdb(head, first, count, cdb);
}

COSAPI_RET DiskAPI_Safe2Disk::readBlockData(void* dev, const _cosDeviceContext* ctx,
                                            unsigned long sector, unsigned char* buffer,
                                            unsigned long count) {
    unsigned char cdb[disk_cdb::kSize];
    COSAPI_RET ret = blockCdb(kBlockReadHead, sector, count, disk_range::kMaxReadSectors, cdb);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    const unsigned long bytes = count * kSectorSize;
    ret = m_link.readSector(dev, ctx, nullptr, cdb, bytes, reply);
    // A null buffer still performs the read and drops the data. The copy is bounded by both the
    // request and the reply, so a short reply leaves the end of the buffer as it was.
    if (ret == cosret::OK && buffer != nullptr) {
        std::copy(reply.m_inData.get(), reply.m_inData.get() + std::min(bytes, reply.m_inDataLen),
                  buffer);
    }
    return ret;
}

COSAPI_RET DiskAPI_Safe2Disk::writeBlockData(void* dev, const _cosDeviceContext* ctx,
                                             unsigned long sector, const unsigned char* data,
                                             unsigned long count) {
    unsigned char cdb[disk_cdb::kSize];
    const COSAPI_RET ret =
        blockCdb(kBlockWriteHead, sector, count, disk_range::kMaxWriteSectors, cdb);
    if (ret != cosret::OK) {
        return ret;
    }
    // Tested after blockCdb, so a link or count error is reported ahead of a null `data`.
    if (data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return m_link.writeSectors(dev, ctx, nullptr, cdb, data, count * kSectorSize);
}

COSAPI_RET DiskAPI_Safe2Disk::getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                               _COSAPI_LunInfo* records, unsigned long* count) {
    return partitionTable(dev, ctx, m_link.transportChannel(), records, count);
}
