#ifndef COSAPI_DISK_DISKVOLUMEAPI_H
#define COSAPI_DISK_DISKVOLUMEAPI_H

#include "COSAPI/api/DiskAPI.h"
#include "COSAPI/disk/DiskExchange.h"

// The disk interface that the disk families share: the protected partition's lock, its
// status and the partition table, each one bare sector under the operation's own CDB.
// What a family does not offer answers NOT_SUPPORTED without an exchange.
template <class Transport, class Param>
class DiskVolumeAPI : public DiskAPI {
  public:
    static constexpr unsigned long kSectorSize = 512;
    // Entries that one partition sector holds.
    static constexpr unsigned long kMaxPartitions = 20;

    COSAPI_RET readBlockData(void*, const _cosDeviceContext*, unsigned long, unsigned char*,
                             unsigned long) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET writeBlockData(void*, const _cosDeviceContext*, unsigned long, const unsigned char*,
                              unsigned long) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET getSectorSize(void*, const _cosDeviceContext*, unsigned long*) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET lockDisk(void*, const _cosDeviceContext*, unsigned long) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET unlockDisk(void*, const _cosDeviceContext*, unsigned long) override {
        return cosret::NOT_SUPPORTED;
    }

    DiskExchange<Transport, Param> m_link;

  protected:
    explicit DiskVolumeAPI(Transport* transport) : m_link(transport) {}

    // The first two bytes of the lock-status sector under query byte `q`.
    COSAPI_RET queryLock(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         unsigned char q, bool& unlocked, bool& locked) const;
    // The lock command sector FE `op`; with `trailer` it ends in the sector trailer and
    // the disk is given 512 ms after a successful send.
    COSAPI_RET lockCommand(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           unsigned char op, bool trailer) const;
    // Locks unless query `q` reads AA 55 (DISK_ALREADY_LOCKED).
    COSAPI_RET lockUnlessLocked(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                                unsigned char q, bool trailer) const;
    // Sends FE `op` unless query `q` reads 55 AA (DISK_ALREADY_UNLOCKED).
    COSAPI_RET unlockUnlessUnlocked(void* dev, const _cosDeviceContext* ctx,
                                    const CmdCryptParam* crypt, unsigned char q, unsigned char op,
                                    bool trailer) const;
    // 0 in `*locked` only when query `q` reads 55 AA.
    COSAPI_RET lockStatus(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          unsigned char q, unsigned char* locked) const;
    // The two partition sectors: the table form, and the Vexo disk's form with its own
    // CDB and big-endian entries.
    enum class PartitionForm { Table, Vexo };
    // The partition table sector into the caller's records (null: the count only).
    COSAPI_RET partitionTable(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                              _COSAPI_LunInfo* records, unsigned long* count) const;
    // Reads the partition sector of `form` and bounds its entry count n by the sector and
    // the reply. Without `records` n is stored in `*count`; a `*count` below n stores n
    // and is BUFFER_TOO_SMALL. On success `entries` is the number of entries the caller
    // fills (0 without `records`), already stored in `*count`.
    COSAPI_RET partitionEntries(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                                PartitionForm form, bool records, unsigned long* count,
                                CmdSet_Merrow& reply, unsigned long& entries) const;
    // Entry `i` of a partition sector that partitionEntries accepted.
    static const unsigned char* partitionEntry(const CmdSet_Merrow& reply, PartitionForm form,
                                               unsigned long i);
    // Stores 512 without an exchange.
    static COSAPI_RET storeSectorSize(unsigned long* size);
};

extern template class DiskVolumeAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
extern template class DiskVolumeAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
extern template class DiskVolumeAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;

#endif
