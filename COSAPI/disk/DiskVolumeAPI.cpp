/*
 * Reads and switches a disk's lock state and reads its partition table, using single-sector
 * transfers under fixed CDBs through m_link. The lock changes first ask for the state with
 * queryLock and call lockCommand only if the disk does not already report the wanted one. For the
 * table, partitionEntries validates the reply and settles the caller's count, and partitionEntry
 * then locates each entry for decoding. The objects hold no lock state between calls, so each
 * decision rests on a fresh answer from the disk.
 */
#include "COSAPI/disk/DiskVolumeAPI.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

constexpr unsigned char kLockCdb[disk_cdb::kSize] = {0x3B, 0x09, 0x03, 0, 0, 0, 0,    0,
                                                     0x01, 0,    0,    0, 0, 0, 0x4F, 0};
// Position in the query CDB of the byte that the caller chooses.
constexpr size_t kQueryByteAt = 6;
constexpr unsigned char kPartitionCdb[disk_cdb::kSize] = {0x3C, 0x04, 0x02};
constexpr unsigned char kVexoPartitionCdb[disk_cdb::kSize] = {0x3C, 0x04, 0x02, 0, 0, 0, 0,    0,
                                                              0x01, 0,    0,    0, 0, 0, 0x4F, 0};
constexpr unsigned char kLockLead = 0xFE;
constexpr unsigned char kLockOp = 0x02;
constexpr size_t kSectorTrailerAt = 508;
// Fills the last four bytes of the sector, 508 to 511.
constexpr unsigned char kSectorTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};
constexpr uint32_t kLockSettleMs = 512;
// The partition table: entry count at byte 7, 24-byte entries from byte 8.
constexpr size_t kEntryCountAt = 7;
constexpr size_t kEntriesAt = 8;
constexpr size_t kEntrySize = 24;
// The Vexo disk's: 28-byte entries, as many as fill the sector.
constexpr size_t kVexoEntrySize = 28;
// Exactly fills the sector: 8 + 18 * 28 = 512.
constexpr unsigned long kMaxVexoPartitions = 18;
constexpr uint32_t kTableFlags = 31;

// Starts at the last byte, the most significant one: 00 08 00 00 gives 0x800, or 2048. At most 8
// bytes fit the result.
uint64_t readLE(const unsigned char* p, size_t n) {
    uint64_t value = 0;
    for (size_t i = n; i > 0; --i) {
        value = (value << 8) | p[i - 1];
    }
    return value;
}

size_t entrySize(bool vexo) {
    return vexo ? kVexoEntrySize : kEntrySize;
}

}  // namespace

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::queryLock(void* dev, const _cosDeviceContext* ctx,
                                                      const CmdCryptParam* crypt, unsigned char q,
                                                      bool& unlocked, bool& locked) const {
    unsigned char cdb[disk_cdb::kSize] = {0x3C, 0x04, 0x05, 0, 0, 0, 0,    0,
                                          0x01, 0,    0,    0, 0, 0, 0x4F, 0};
    // The CDB is a local array rather than a shared constant because this byte changes with each
    // query.
    cdb[kQueryByteAt] = q;
    CmdSet_Merrow reply;
    const COSAPI_RET ret = m_link.readSector(dev, ctx, crypt, cdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The state is in the first two bytes, so a shorter reply cannot be judged.
    if (reply.m_inDataLen < 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // 55 AA reads as unlocked and AA 55 as locked. Any other pair leaves both flags false without
    // an error, and each caller decides what that means.
    unlocked = reply.m_inData[0] == 0x55 && reply.m_inData[1] == 0xAA;
    locked = reply.m_inData[0] == 0xAA && reply.m_inData[1] == 0x55;
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::lockCommand(void* dev, const _cosDeviceContext* ctx,
                                                        const CmdCryptParam* crypt,
                                                        unsigned char op, bool trailer) const {
    // The bytes not listed are zero, so without the trailer the sector is the lead, the operation
    // and 510 zeros.
    unsigned char sector[kSectorSize] = {kLockLead, op};
    if (trailer) {
        std::copy(kSectorTrailer, kSectorTrailer + sizeof(kSectorTrailer),
                  sector + kSectorTrailerAt);
    }
    const COSAPI_RET ret = m_link.writeSector(dev, ctx, crypt, kLockCdb, sector, sizeof(sector));
    // Only a successful write with the trailer is followed by the pause, which blocks the calling
    // thread for 512 ms.
    if (ret == cosret::OK && trailer) {
        CommUtil_Sleep(kLockSettleMs);
    }
    return ret;
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::lockUnlessLocked(void* dev,
                                                             const _cosDeviceContext* ctx,
                                                             const CmdCryptParam* crypt,
                                                             unsigned char q, bool trailer) const {
    bool unlocked = false;
    bool locked = false;
    COSAPI_RET ret = m_link.check();
    if (ret == cosret::OK) {
        ret = queryLock(dev, ctx, crypt, q, unlocked, locked);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Only a clear locked marker stops the command; after an unknown answer the lock is still
    // sent.
    return locked ? cosret::DISK_ALREADY_LOCKED : lockCommand(dev, ctx, crypt, kLockOp, trailer);
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::unlockUnlessUnlocked(void* dev,
                                                                 const _cosDeviceContext* ctx,
                                                                 const CmdCryptParam* crypt,
                                                                 unsigned char q, unsigned char op,
                                                                 bool trailer) const {
    bool unlocked = false;
    bool locked = false;
    const COSAPI_RET ret = queryLock(dev, ctx, crypt, q, unlocked, locked);
    if (ret != cosret::OK) {
        return ret;
    }
    // An unknown answer leads to the command here too. The operation byte comes from the caller,
    // whereas locking has a fixed one.
    return unlocked ? cosret::DISK_ALREADY_UNLOCKED : lockCommand(dev, ctx, crypt, op, trailer);
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::lockStatus(void* dev, const _cosDeviceContext* ctx,
                                                       const CmdCryptParam* crypt, unsigned char q,
                                                       unsigned char* locked) const {
    bool unlocked = false;
    bool markedLocked = false;
    const COSAPI_RET ret = queryLock(dev, ctx, crypt, q, unlocked, markedLocked);
    // Everything but the unlocked marker is reported as locked, so an unknown answer gives 1. On
    // failure *locked keeps its old value.
    if (ret == cosret::OK) {
        *locked = unlocked ? 0 : 1;
    }
    return ret;
}

// The entry count is the disk's word: it must stay inside one sector and the reply.
template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::partitionEntries(
    void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt, PartitionForm form,
    bool records, unsigned long* count, CmdSet_Merrow& reply, unsigned long& entries) const {
    // Cleared before the first possible return, so a caller that loops up to entries does nothing
    // after a failure.
    entries = 0;
    COSAPI_RET ret = m_link.checkArgument(count);
    if (ret != cosret::OK) {
        return ret;
    }
    const bool vexo = form == PartitionForm::Vexo;
    ret = m_link.readSector(dev, ctx, crypt, vexo ? kVexoPartitionCdb : kPartitionCdb, kSectorSize,
                            reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The count is byte 7, so the reply must have at least 8 bytes before it is read.
    if (reply.m_inDataLen <= kEntryCountAt) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long n = reply.m_inData[kEntryCountAt];
    const unsigned long most = vexo ? kMaxVexoPartitions : kMaxPartitions;
    // The second test ties the count to the bytes received: three 24-byte entries need 8 + 72 =
    // 80. Later reads through partitionEntry rely on it and check nothing themselves.
    if (n > most || kEntriesAt + n * entrySize(vexo) > reply.m_inDataLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The caller's capacity is saved before *count is overwritten. With room for 2 and 3
    // partitions on the disk, the call returns BUFFER_TOO_SMALL and *count is 3, the size to retry
    // with.
    const unsigned long room = *count;
    *count = n;
    if (records && room < n) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // A call that only asks for the count succeeds with no entries to decode.
    entries = records ? n : 0;
    return cosret::OK;
}

template <class Transport, class Param>
const unsigned char* DiskVolumeAPI<Transport, Param>::partitionEntry(const CmdSet_Merrow& reply,
                                                                     PartitionForm form,
                                                                     unsigned long i) {
    // Entry 2 starts at 8 + 2 * 24 = 56 in the plain table and at 8 + 2 * 28 = 64 in the Vexo
    // form. The index must be below the entries value from partitionEntries, with the same form.
    return reply.m_inData.get() + kEntriesAt + i * entrySize(form == PartitionForm::Vexo);
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::partitionTable(void* dev, const _cosDeviceContext* ctx,
                                                           const CmdCryptParam* crypt,
                                                           _COSAPI_LunInfo* records,
                                                           unsigned long* count) const {
    CmdSet_Merrow reply;
    unsigned long n = 0;
    const COSAPI_RET ret = partitionEntries(dev, ctx, crypt, PartitionForm::Table,
                                            records != nullptr, count, reply, n);
    // No test of ret is needed: n is above 0 only after success with a records array large enough.
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char* entry = partitionEntry(reply, PartitionForm::Table, i);
        // An entry is two 4-byte numbers followed by two 8-byte ones, 24 bytes in all. The flags
        // and the sector size are constants, not values from the disk.
        records[i] = _COSAPI_LunInfo{kTableFlags,
                                     static_cast<uint32_t>(readLE(entry, 4)),
                                     static_cast<uint32_t>(readLE(entry + 4, 4)),
                                     readLE(entry + 8, 8),
                                     readLE(entry + 16, 8),
                                     kSectorSize};
    }
    return ret;
}

template <class Transport, class Param>
COSAPI_RET DiskVolumeAPI<Transport, Param>::storeSectorSize(unsigned long* size) {
    if (size == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *size = kSectorSize;
    return cosret::OK;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here. A further transport needs its own line.
template class DiskVolumeAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
template class DiskVolumeAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
template class DiskVolumeAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;
