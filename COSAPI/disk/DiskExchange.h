#ifndef COSAPI_DISK_DISKEXCHANGE_H
#define COSAPI_DISK_DISKEXCHANGE_H

#include <memory>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/RecvParser_Merrow.h"

// The disk CDBs that more than one family sends.
namespace disk_cdb {
constexpr unsigned long kSize = 16;
// Opens (AA 55) and closes (55 AA) the disk's secure channel.
extern const unsigned char kChannel[kSize];
}  // namespace disk_cdb

// Transfers that name a first sector and a sector count in their CDB.
namespace disk_range {
// Whole sectors the transport's 102,400-byte buffers carry: a read, and a write beside
// its CDB header.
constexpr unsigned long kMaxReadSectors = 200;
constexpr unsigned long kMaxWriteSectors = 199;

// `head` (the first three CDB bytes), the sector number and the sector count, each
// little-endian in four bytes, then zeros. A number or count beyond 32 bits is
// ARGUMENTBAD rather than wrapped.
COSAPI_RET cdb(const unsigned char (&head)[3], unsigned long long sector, unsigned long count,
               unsigned char (&out)[disk_cdb::kSize]);
// Sectors needed for `length` bytes.
unsigned long sectorsFor(unsigned long length);
}  // namespace disk_range

// Stores a field mask; a null `mask` is ARGUMENTBAD.
COSAPI_RET storeDiskMask(unsigned int* mask, unsigned int value);

// Zeroes `field` and copies the reply data to its start; more than `limit` bytes are
// BUFFER_TOO_SMALL.
COSAPI_RET copyDiskReply(const CmdSet_Merrow& reply, unsigned char* field, unsigned long fieldSize,
                         unsigned long limit);

// A serial number as the disks hand it out: byte 0 its length (at most 31), then the
// number. `field` is zeroed first; a longer number is BUFFER_TOO_SMALL, one running
// past the `length` bytes of `data` RECEIVE_DATA_INVALID.
COSAPI_RET copyDiskSerial(const unsigned char* data, unsigned long length,
                          unsigned char (&field)[32]);

// What every disk API object shares: the transport it borrows, the reply parser object
// it owns, its first checks and the two forms of exchange (a framed command sector, a
// bare sector under the operation's own CDB). `crypt` is the channel choice of one
// exchange: a channel record, or null for a plain sector.
template <class Transport, class Param>
class DiskExchange {
  public:
    static constexpr unsigned long kSectorSize = 512;

    explicit DiskExchange(Transport* transport)
        : m_transport(transport), m_recvParser(new RecvParser_Merrow()) {}

    // BASEAPI_INVALID without transport, then (when `parser`) RECVPARSER_INVALID
    // without reply parser object.
    COSAPI_RET check(bool parser = true) const;
    // The first checks, then ARGUMENTBAD for a null `argument`.
    COSAPI_RET checkArgument(const void* argument) const;

    // The transport's own channel record; null without transport.
    const CmdCryptParam* transportChannel() const;

    // One framed command; the transport's failure as it is, else the reply's status as
    // the reply parser maps it. `reply` holds the reply data only when that is OK.
    COSAPI_RET command(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       const CmdControlParam* control, unsigned char cmd, const unsigned char* data,
                       unsigned long length, CmdSet_Merrow& reply) const;

    // A framed command without data that reads again while the disk is busy.
    COSAPI_RET query(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                     unsigned char cmd, CmdSet_Merrow& reply) const;

    // Writes `length` bytes (at most one sector), zero-filled to a sector, under `cdb`.
    COSAPI_RET writeSector(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const unsigned char* cdb, const unsigned char* data,
                           unsigned long length) const;

    // Reads `readLength` bytes (one sector when 0) under `cdb` into `reply`, as received.
    COSAPI_RET readSector(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const unsigned char* cdb, unsigned long readLength,
                          CmdSet_Merrow& reply) const;

    // Writes `length` bytes, zero-filled to whole sectors, as one transfer under `cdb`;
    // more than the transport carries is BUFFER_TOO_SMALL.
    COSAPI_RET writeSectors(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                            const unsigned char* cdb, const unsigned char* data,
                            unsigned long length) const;
    // A framed command written under `cdb` with no answer read: the disk answers it at
    // the next collect.
    COSAPI_RET post(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                    const unsigned char* cdb, unsigned char cmd, const unsigned char* data,
                    unsigned long length) const;
    // One framed answer read under `cdb` with no command written and no repeat while the
    // disk is busy (DEV_RETURN_IDLE); otherwise as command.
    COSAPI_RET collect(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                       const unsigned char* cdb, CmdSet_Merrow& reply) const;

    // The first checks, then the channel sector under the channel CDB: open (AA 55) or
    // close (55 AA). `connected` follows a success.
    COSAPI_RET switchChannel(void* dev, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                             bool open, bool& connected) const;

    Transport* m_transport;
    std::unique_ptr<RecvParser_Merrow> m_recvParser;
};

extern template class DiskExchange<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
extern template class DiskExchange<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
extern template class DiskExchange<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;

using VexoExchange = DiskExchange<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
using VexoTRExchange = DiskExchange<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
using SafeDiskExchange = DiskExchange<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;

#endif
