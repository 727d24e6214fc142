#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_DISKSECTOR_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_DISKSECTOR_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The 512-byte command and reply sectors of the disks with a secure controller, as
// they travel through the vendor SCSI tunnel: a record of the CDB's length byte, the
// CDB and, when a command is written, the sector. `param` must be a
// ProtocalParam_SafeDisk (or a ProtocalParam_Vexo). Given a channel record, sectors
// travel under AES-256-ECB with its key. The disk framings differ only in the sets
// they accept.
class CmdProtocal_DiskSector : public CmdProtocal {
  public:
    static constexpr unsigned long kSectorSize = 512;
    // Data bytes that fit behind the header of a sector.
    static constexpr unsigned long kMaxData = 496;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/KERMIT, as the sectors carry it.
    static unsigned short crc16_calc(const unsigned char* data, unsigned long len);

  protected:
    explicit CmdProtocal_DiskSector(bool acceptsUKeyBin) : m_acceptsUKeyBin(acceptsUKeyBin) {}

  private:
    using Bytes = protocol::Bytes;

    bool accepts(const CmdSet& set) const;
    COSAPI_RET sectorOf(const ProtocalParam_SafeDisk& param, const CmdSet& command,
                        Bytes& sector) const;
    COSAPI_RET unpack(const Bytes& sector, CmdSet& reply) const;

    bool m_acceptsUKeyBin;
};

#endif
