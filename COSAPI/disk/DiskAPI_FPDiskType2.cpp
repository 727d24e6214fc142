/*
 * Builds a whole partition-table sector in memory and sends it in one sector write, so the disk
 * never receives a table assembled from several calls. The records are checked before the sector
 * is filled.
 */
#include "COSAPI/disk/DiskAPI_FPDiskType2.h"

namespace {

constexpr unsigned char kPartitionWriteCdb[disk_cdb::kSize] = {0x3B, 0x08};
constexpr size_t kEntryCountAt = 7;
constexpr size_t kEntriesAt = 8;
constexpr size_t kEntrySize = 24;
constexpr size_t kSectorTrailerAt = 508;
constexpr unsigned char kSectorTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};

// Stores the low `n` bytes of `value`, lowest first: 0x1234 with n = 4 becomes 34 12 00 00. `n`
// must stay within 8, the width of the shifted value.
void writeLE(unsigned char* p, uint64_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace

COSAPI_RET DiskAPI_FPDiskType2::setPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                                 const _COSAPI_LunInfo* records,
                                                 unsigned long count) {
    const COSAPI_RET ret = m_link.checkArgument(records);
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == 0) {
        return cosret::ARGUMENTBAD;
    }
    // This limit keeps the entries clear of the trailer: 20 entries end at 8 + 20 * 24 = 488,
    // below 508.
    if (count > kMaxPartitions) {
        return cosret::IN_DATA_INVALID;
    }
    unsigned char sector[kSectorSize] = {};
    sector[kEntryCountAt] = static_cast<unsigned char>(count);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char* entry = sector + kEntriesAt + i * kEntrySize;
        writeLE(entry, records[i].index, 4);
        writeLE(entry + 4, records[i].attributes, 4);
        writeLE(entry + 8, records[i].startSector, 8);
        writeLE(entry + 16, records[i].sectorCount, 8);
    }
    std::copy(kSectorTrailer, kSectorTrailer + sizeof(kSectorTrailer), sector + kSectorTrailerAt);
    return m_link.writeSector(dev, ctx, m_link.transportChannel(), kPartitionWriteCdb, sector,
                              sizeof(sector));
}
