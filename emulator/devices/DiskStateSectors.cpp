/*
 * Answers vendor SCSI commands of an emulated disk: sector transfers, partition lock and partition
 * table sectors, and a boot loader over flash. write() and read() pick a branch by the first CDB
 * bytes, and false or an empty optional means the command was refused. Loader commands work on
 * m_flash and m_exit, the others on m_setup, m_locked and the two sector stores. Fields are
 * checked before state is touched, so a refused command changes nothing.
 */
#include <algorithm>

#include "COSAPI/protocol/DiskChannelKeys.h"
#include "emulator/devices/DiskState.h"

// The disk's bare sectors under the operations' own CDBs, and its boot loader.
namespace emu {

namespace {

constexpr size_t kCdbSize = 16;
constexpr uint8_t kLoaderOperation = 0xFC;
constexpr size_t kLoaderParams = 14;
constexpr uint8_t kIdentify[6] = {0x04, 0x00, 'W', 'Q', 'Z', 0x00};
constexpr uint8_t kTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};
constexpr size_t kTrailerOffset = 508;
constexpr size_t kTableEntries = 20;
constexpr size_t kVexoEntries = 18;
constexpr uint64_t kSectorNumbers = uint64_t{1} << 32;

// Reads n bytes, lowest first, by walking down from the last: 34 12 with n = 2 gives 0x12, then
// 0x1234. n must be at most 4, as higher bytes would be shifted out of the 32-bit value.
uint32_t le(const uint8_t* p, size_t n) {
    uint32_t value = 0;
    for (size_t i = n; i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

uint64_t le64(const uint8_t* p) {
    return le(p, 4) | (uint64_t{le(p + 4, 4)} << 32);
}

void putLe(uint8_t* p, uint64_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Writes the low 32 bits only, highest byte first; anything above them in `value` is dropped.
void putBe32(uint8_t* p, uint64_t value) {
    for (size_t i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
    }
}

// The exact size test comes first, and callers rely on it: after a match they index the CDB up to
// byte 10 without checking again.
bool is(const Bytes& cdb, uint8_t operation, uint8_t mode, uint8_t buffer) {
    return cdb.size() == kCdbSize && cdb[0] == operation && cdb[1] == mode && cdb[2] == buffer;
}

// The loader's parameter bytes, zero-padded as the CDB carries them.
Bytes paramsOf(const Bytes& cdb) {
    // Needs at least two CDB bytes, which write() and read() test before they go to the loader.
    // The resize also cuts a longer CDB down to 14 parameter bytes.
    Bytes params(cdb.begin() + 2, cdb.end());
    params.resize(kLoaderParams, 0x00);
    return params;
}

}  // namespace

// False for an empty CDB, for loader commands and for the bare sector transfers 3B 05 and 3C 02;
// true for every other CDB. Must stay in step with the branches of write() and read().
bool DiskState::enciphered(const Bytes& cdb) const {
    const bool blockOrIso = cdb.size() >= 2 && ((cdb[0] == 0x3B && cdb[1] == 0x05) ||
                                                (cdb[0] == 0x3C && cdb[1] == 0x02));
    return !cdb.empty() && cdb[0] != kLoaderOperation && !blockOrIso;
}

bool DiskState::write(const Bytes& cdb, const Bytes& data) {
    // Tested before the others because loader CDBs may be shorter than 16 bytes, which is() would
    // refuse.
    if (cdb.size() >= 2 && cdb[0] == kLoaderOperation) {
        return loaderWrite(cdb, data);
    }
    if (is(cdb, 0x3B, 0x09, 0x03)) {
        return lockSector(data);
    }
    if (is(cdb, 0x3B, 0x08, 0x00)) {
        return writePartitions(data);
    }
    if (is(cdb, 0x3B, 0x05, 0x05)) {
        return writeSectors(m_blocks, cdb, data);
    }
    return is(cdb, 0x3B, 0x05, 0x00) && writeSectors(m_iso, cdb, data);
}

std::optional<Bytes> DiskState::read(const Bytes& cdb) {
    if (cdb.size() >= 2 && cdb[0] == kLoaderOperation) {
        return loaderRead(cdb);
    }
    if (is(cdb, 0x3C, 0x04, 0x05)) {
        return lockStatus(cdb[6]);
    }
    if (is(cdb, 0x3C, 0x04, 0x02)) {
        return partitionSector(cdb[8] == 0x01);
    }
    if (is(cdb, 0x3C, 0x02, 0x05)) {
        return readSectors(m_blocks, cdb);
    }
    if (is(cdb, 0x3C, 0x02, 0x00)) {
        return readSectors(m_iso, cdb);
    }
    return std::nullopt;
}

std::optional<Bytes> DiskState::lockStatus(uint8_t query) const {
    // Partition 0 stands for a query this lock form does not answer. Query 2 shows the difference:
    // it means partition 1 for Single and Type3 but partition 2 otherwise, and Type3 reaches
    // partition 2 through query 3.
    int partition = 0;
    if (m_setup.lockForm == DiskLockForm::Single) {
        partition = (query == 1 || query == 2) ? 1 : 0;
    } else if (m_setup.lockForm == DiskLockForm::Type3) {
        partition = (query == 1 || query == 2) ? 1 : (query == 3 ? 2 : 0);
    } else {
        partition = (query == 1 || query == 2) ? query : 0;
    }
    if (partition == 0) {
        return std::nullopt;
    }
    Bytes sector(kSector, 0x00);
    // The two bytes are complements: AA 55 for locked, 55 AA for unlocked.
    sector[0] = locked(partition) ? 0xAA : 0x55;
    sector[1] = locked(partition) ? 0x55 : 0xAA;
    return sector;
}

// The trailer is not read: the Vexo disk's lock sectors leave it zero.
bool DiskState::lockSector(const Bytes& sector) {
    if (sector.size() != kSector || sector[0] != 0xFE) {
        return false;
    }
    const uint8_t operation = sector[1];
    const bool single = m_setup.lockForm == DiskLockForm::Single;
    if (operation == 0x02) {
        // Locking covers both entries, except that the Single form leaves the second as it was.
        m_locked = {true, single ? m_locked[1] : true};
    } else if (single && operation == 0x01) {
        m_locked[0] = false;
    } else if (!single && operation <= 0x01) {
        // Here the operation byte is itself the index, 0 or 1, so the bound in the condition keeps
        // the access inside the pair. The Single form accepts 01 instead, for entry 0, and refuses
        // 00.
        m_locked[operation] = false;
    } else {
        return false;
    }
    return true;
}

Bytes DiskState::partitionSector(bool vexo) const {
    Bytes sector(kSector, 0x00);
    // Partitions beyond the limit are left out. Both layouts start at byte 8: 18 entries of 28
    // bytes end at 8 + 504 = 512, and 20 entries of 24 bytes end at 488, clear of the trailer
    // offset 508.
    const size_t n = std::min(m_setup.partitions.size(), vexo ? kVexoEntries : kTableEntries);
    sector[7] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        const DiskPartition& p = m_setup.partitions[i];
        if (vexo) {
            uint8_t* entry = sector.data() + 8 + 28 * i;
            putBe32(entry, p.start);
            putBe32(entry + 4, p.count);
            putBe32(entry + 8, p.attribute);
            // `extra` has the last 16 bytes of the 28-byte entry; a longer one would run into the
            // next entry.
            std::copy(p.extra.begin(), p.extra.end(), entry + 12);
        } else {
            uint8_t* entry = sector.data() + 8 + 24 * i;
            putLe(entry, p.index, 4);
            putLe(entry + 4, p.attribute, 4);
            putLe(entry + 8, p.start, 8);
            putLe(entry + 16, p.count, 8);
        }
    }
    return sector;
}

bool DiskState::writePartitions(const Bytes& sector) {
    // The size test must stay first, since the count byte and the trailer are read from the sector
    // after it. The count limit keeps the entry loop within the 488 bytes that 20 entries take.
    if (sector.size() != kSector || sector[7] > kTableEntries ||
        !std::equal(kTrailer, kTrailer + sizeof(kTrailer), sector.begin() + kTrailerOffset)) {
        return false;
    }
    std::vector<DiskPartition> table(sector[7]);
    for (size_t i = 0; i < table.size(); ++i) {
        const uint8_t* entry = sector.data() + 8 + 24 * i;
        table[i].index = le(entry, 4);
        table[i].attribute = le(entry + 4, 4);
        table[i].start = le64(entry + 8);
        table[i].count = le64(entry + 16);
    }
    // The new table replaces the old one whole, so a count of 0 leaves the disk without
    // partitions.
    m_setup.partitions = std::move(table);
    return true;
}

// Sector number and count are 32-bit in the CDB; a range reaching past the store, or
// past sector 2^32 - 1, is refused rather than wrapped.
bool DiskState::writeSectors(SectorStore& store, const Bytes& cdb, const Bytes& data) {
    const uint64_t first = le(cdb.data() + 3, 4);
    const uint64_t count = le(cdb.data() + 7, 4);
    // The sum is taken in 64 bits, so two 32-bit fields cannot wrap it. With 12 sectors, first 10
    // and count 2 gives 12 and passes, while count 3 gives 13 and is refused.
    if (count == 0 || first + count > std::min(store.sectors, kSectorNumbers) ||
        data.size() != count * kSector) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const auto from = data.begin() + static_cast<ptrdiff_t>(i * kSector);
        // Only written sectors are kept, keyed by sector number; writing one again replaces its
        // bytes.
        store.written[first + i] = Bytes(from, from + kSector);
    }
    return true;
}

std::optional<Bytes> DiskState::readSectors(const SectorStore& store, const Bytes& cdb) {
    const uint64_t first = le(cdb.data() + 3, 4);
    const uint64_t count = le(cdb.data() + 7, 4);
    if (count == 0 || first + count > std::min(store.sectors, kSectorNumbers)) {
        return std::nullopt;
    }
    // Starts as zeros, so sectors never written read as zero. The buffer is sized only after the
    // range check has bounded the count.
    Bytes out(count * kSector, 0x00);
    for (uint64_t i = 0; i < count; ++i) {
        const auto kept = store.written.find(first + i);
        if (kept != store.written.end()) {
            std::copy(kept->second.begin(), kept->second.end(),
                      out.begin() + static_cast<ptrdiff_t>(i * kSector));
        }
    }
    return out;
}

// Flash programs like NOR: a write only clears bits, an erase sets a page to FF.
bool DiskState::loaderWrite(const Bytes& cdb, const Bytes& data) {
    const Bytes params = paramsOf(cdb);
    // The address is bytes 2 to 5 of the parameters. C1 ignores it and reads byte 2 as its exit
    // choice.
    const uint32_t address = le(params.data() + 2, 4);
    switch (cdb[1]) {
        case 0xC1:
            if (!data.empty() || params[0] != 0 || params[1] != 0 || params[3] != 0 ||
                params[2] > 0x01) {
                return false;
            }
            m_exit = params[2] == 0x01 ? LoaderExit::Reboot : LoaderExit::UserFirmware;
            return true;
        case 0xC3:
            if (!data.empty() || params[0] != 0 || params[1] != 0 || params[7] != 0) {
                return false;
            }
            // Mode 02 with address 0 erases every page below kUserFirmwareEnd and leaves the flash
            // from there on alone. Mode 02 with another address falls through to the page erase
            // test and is refused there.
            if (params[6] == 0x02 && address == 0) {
                for (uint32_t page = 0; page < kUserFirmwareEnd; page += kFlashPage) {
                    erasePage(page);
                }
                return true;
            }
            return params[6] == 0 && erasePage(address);
        case 0xC5: {
            const size_t length = le(params.data(), 2);
            // Widened to 64 bits so that an address near 2^32 cannot wrap past the limit.
            if (length == 0 || data.size() != length || uint64_t{address} + length > kFlashSize) {
                return false;
            }
            for (size_t i = 0; i < length; ++i) {
                // ANDing keeps cleared bits cleared: F0 programmed over 3C leaves 30. Getting FF
                // back takes an erase.
                m_flash[address + i] &= data[i];
            }
            return true;
        }
        default:
            return false;
    }
}

std::optional<Bytes> DiskState::loaderRead(const Bytes& cdb) const {
    const Bytes params = paramsOf(cdb);
    // A C0 command whose parameters don't match goes on to the C4 test below and is refused there.
    if (cdb[1] == 0xC0 && std::equal(kIdentify, kIdentify + sizeof(kIdentify), params.begin())) {
        return Bytes(disk_family::kLoaderIdentity,
                     disk_family::kLoaderIdentity + disk_family::kLoaderIdentityLength);
    }
    const size_t length = le(params.data(), 2);
    const uint32_t address = le(params.data() + 2, 4);
    if (cdb[1] != 0xC4 || length == 0 || uint64_t{address} + length > kFlashSize) {
        return std::nullopt;
    }
    return Bytes(m_flash.begin() + address, m_flash.begin() + address + length);
}

bool DiskState::erasePage(uint32_t address) {
    // The address must be the start of a page. The fill below then stays inside the flash as long
    // as kFlashSize is a whole number of pages.
    if (address % kFlashPage != 0 || address >= kFlashSize) {
        return false;
    }
    std::fill(m_flash.begin() + address, m_flash.begin() + address + kFlashPage, 0xFF);
    return true;
}

}  // namespace emu
