/*
 * Builds the sectors that carry commands to a disk and checks the ones that come back. Outgoing
 * data gets a header, a count, a CRC and a trailer, is enciphered if a channel record is given,
 * and is then placed behind the CDB. Incoming data takes the reverse path: decipher, check length
 * and CRC, cut to header and data, store by set type. Raw Merrow sets bypass the header and the
 * checks in both directions. The same acceptance test guards both directions.
 */
#include "COSAPI/protocol/CmdProtocal_DiskSector.h"

#include <cstring>

#include "COSAPI/protocol/ChannelCipher.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

// The CDB's length travels in a single byte, so 255 is the largest that can be stated.
constexpr unsigned long kMaxCdbLength = 0xFF;
// Four trailer bytes from offset 508 fill the sector to exactly 512.
constexpr size_t kTrailerOffset = 508;
constexpr unsigned char kTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};
constexpr unsigned char kNotReady[4] = {0x00, 0xD0, 0x00, 0x01};
// Offsets in a reply sector.
constexpr size_t kReplyCommand = 3;
constexpr size_t kReplyStatus = 5;
// Two bytes, big-endian, directly in front of the data at offset 8.
constexpr size_t kReplyLength = 6;
constexpr size_t kReplyHeader = 8;
constexpr size_t kCrcSize = 2;

bool isRawMerrow(const ProtocalParam_SafeDisk& param, const CmdSet& set) {
    return param.m_raw == 1 && set.getKind() == CmdSetKind::Merrow;
}

// A sector around `framed` (the bytes from offset 2 to the CRC): their count with the
// CRC in front, the CRC behind, zeros and the trailer.
COSAPI_RET sectorAround(const Bytes& framed, Bytes& sector) {
    // The count covers the framed bytes and the CRC but not its own two bytes. With 496 data bytes
    // behind the 8-byte header, framed holds 504, counted is 506, and 2 + 506 = 508 just reaches
    // the trailer.
    const size_t counted = framed.size() + kCrcSize;
    if (counted > 0xFFFF || 2 + counted > kTrailerOffset) {
        return cosret::DATA_LEN_ERROR;
    }
    sector.clear();
    protocol::appendBE16(sector, static_cast<uint16_t>(counted));
    sector.insert(sector.end(), framed.begin(), framed.end());
    // The CRC is taken over framed alone, so the count in front of it is not covered.
    protocol::appendBE16(sector, protocol::crc16Kermit(framed.data(), framed.size()));
    // The length check above guarantees that this only grows the sector and cannot cut off the
    // CRC.
    sector.resize(kTrailerOffset, 0x00);
    sector.insert(sector.end(), kTrailer, kTrailer + sizeof(kTrailer));
    return cosret::OK;
}

// The header sets' sector: lead 55 AA, the command byte and the data behind its length.
COSAPI_RET headedSector(unsigned char command, const unsigned char* data, size_t length,
                        Bytes& sector) {
    // Checked before the narrowing to 16 bits below, so the stated length always equals the real
    // one.
    if (length > CmdProtocal_DiskSector::kMaxData) {
        return cosret::DATA_LEN_ERROR;
    }
    // These bytes start at sector offset 2, so the command byte lands at offset 5, the data length
    // at 8 and the data at 10. A reply uses different offsets.
    Bytes framed = {0x55, 0xAA, 0x00, command, 0x00, 0x00};
    protocol::appendBE16(framed, static_cast<uint16_t>(length));
    protocol::appendBytes(framed, data, length);
    return sectorAround(framed, sector);
}

// An APDU is serialized first and then sent as the data of a headed sector whose command byte is
// 0. One longer than kMaxData is refused there.
template <class Apdu>
COSAPI_RET apduSector(const Apdu& command, Bytes& sector) {
    Bytes apdu;
    COSAPI_RET ret = protocol::serializeApdu(command, apdu);
    return ret != cosret::OK ? ret : headedSector(0x00, apdu.data(), apdu.size(), sector);
}

}  // namespace

unsigned short CmdProtocal_DiskSector::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

bool CmdProtocal_DiskSector::accepts(const CmdSet& set) const {
    switch (set.getKind()) {
        case CmdSetKind::Merrow:
        case CmdSetKind::UKey:
        case CmdSetKind::UKeyEx:
        case CmdSetKind::BinStream:
            return true;
        // The one kind whose acceptance depends on the derived framing, through the constructor's
        // flag.
        case CmdSetKind::UKeyBin:
            return m_acceptsUKeyBin;
        default:
            return false;
    }
}

COSAPI_RET CmdProtocal_DiskSector::wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                           const CmdSet* command, unsigned char* out,
                                           unsigned long* len) {
    const auto* p = dynamic_cast<const ProtocalParam_SafeDisk*>(param);
    // A CDB pointer is required even if its length is zero. The upper limit makes the cast to the
    // length byte below lossless.
    if (command == nullptr || p == nullptr || len == nullptr || p->m_cdb == nullptr ||
        p->m_cdbLength > kMaxCdbLength) {
        return cosret::ARGUMENTBAD;
    }
    if (!accepts(*command)) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    Bytes record;
    record.push_back(static_cast<unsigned char>(p->m_cdbLength));
    protocol::appendBytes(record, p->m_cdb, p->m_cdbLength);
    // Without output the record ends after the CDB: a 16-byte CDB gives 17 bytes. With a headed
    // sector in plain it gives 17 + 512 = 529.
    if (p->m_isOutput != 0) {
        Bytes sector;
        COSAPI_RET ret = sectorOf(*p, *command, sector);
        if (ret == cosret::OK && crypt != nullptr) {
            // The sector's bytes are moved aside because the cipher writes its result into sector
            // again. Raw Merrow data passes through here too.
            Bytes plain = std::move(sector);
            ret = protocol::sectorCipher(crypt, plain.data(), plain.size(), true, sector);
        }
        if (ret != cosret::OK) {
            return ret;
        }
        record.insert(record.end(), sector.begin(), sector.end());
    }
    return protocol::copyOut(record, out, len);
}

COSAPI_RET CmdProtocal_DiskSector::sectorOf(const ProtocalParam_SafeDisk& param,
                                            const CmdSet& command, Bytes& sector) const {
    return protocol::dispatchSet(
        command, SetRoutines{
                     [&](const CmdSet_Merrow& s) {
                         if (protocol::isMissingData(s.m_data, s.m_dataLen)) {
                             return cosret::ARGUMENTBAD;
                         }
                         // Raw data goes out exactly as the caller supplied it, without count,
                         // CRC, padding or trailer, and kMaxData is not applied.
                         if (isRawMerrow(param, command)) {
                             sector.clear();
                             protocol::appendBytes(sector, s.m_data, s.m_dataLen);
                             return cosret::OK;
                         }
                         return headedSector(s.m_cmd, s.m_data, s.m_dataLen, sector);
                     },
                     [&](const CmdSet_UKey& s) { return apduSector(s, sector); },
                     [&](const CmdSet_UKeyEx& s) { return apduSector(s, sector); },
                     [&](const CmdSet_UKeyBin& s) { return apduSector(s, sector); },
                     [&](const CmdSet_BinStream& s) {
                         // The stream stands in place of header and data, so the caller supplies
                         // those bytes. Up to 504 of them fit, as 504 + 2 CRC bytes + 2 count
                         // bytes = 508.
                         if (s.m_data == nullptr || s.m_dataLen == 0) {
                             return cosret::ARGUMENTBAD;
                         }
                         return sectorAround(Bytes(s.m_data, s.m_data + s.m_dataLen), sector);
                     },
                 });
}

COSAPI_RET CmdProtocal_DiskSector::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                             const unsigned char* in, unsigned long len,
                                             CmdSet* reply) {
    const auto* p = dynamic_cast<const ProtocalParam_SafeDisk*>(param);
    if (in == nullptr || p == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Refused before deciphering, so an unsupported set costs no cipher work.
    if (!accepts(*reply)) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    Bytes sector;
    if (crypt != nullptr) {
        COSAPI_RET ret = protocol::sectorCipher(crypt, in, len, false, sector);
        if (ret != cosret::OK) {
            return ret;
        }
    } else {
        sector.assign(in, in + len);
    }
    // Has to come before the checks below, since raw bytes carry no header or CRC and might happen
    // to begin like the not-ready answer. The set's command and status fields are left as they
    // were.
    if (isRawMerrow(*p, *reply)) {
        return reply->storeInData(sector.data(), sector.size());
    }
    // This answer is recognised by its first four bytes alone, before the length and CRC are
    // examined.
    if (sector.size() > 3 && std::memcmp(sector.data(), kNotReady, sizeof(kNotReady)) == 0) {
        return cosret::DEV_RETURN_IDLE;
    }
    if (sector.size() < kReplyHeader + kCrcSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The length field is the disk's word: it must stay inside the bytes read.
    const size_t n = protocol::readBE16(sector.data() + kReplyLength);
    // The bounds test must stay first, as the CRC is then read only from inside the sector. In 512
    // bytes n can be at most 502. For n = 4 the CRC covers bytes 0 to 11 and is read at offset 12.
    if (kReplyHeader + n + kCrcSize > sector.size() ||
        crc16_calc(sector.data(), kReplyHeader + n) !=
            protocol::readBE16(sector.data() + kReplyHeader + n)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Drops the CRC and whatever follows it, so unpack can derive the data length from the
    // sector's size.
    sector.resize(kReplyHeader + n);
    return unpack(sector, *reply);
}

// `sector` is the header and the data of a checked reply.
COSAPI_RET CmdProtocal_DiskSector::unpack(const Bytes& sector, CmdSet& reply) const {
    // Relies on the caller having left at least the 8 header bytes; otherwise the subtraction
    // below would wrap.
    const unsigned char* data = sector.data() + kReplyHeader;
    const unsigned long n = sector.size() - kReplyHeader;
    return protocol::dispatchSet(
        reply, SetRoutines{
                   [&](CmdSet_Merrow& s) {
                       s.m_cmd = sector[kReplyCommand];
                       s.m_status = sector[kReplyStatus];
                       return s.storeInData(data, n);
                   },
                   [&](CmdSet_UKey& s) { return protocol::storeWithStatusWord(data, n, s); },
                   [&](CmdSet_UKeyEx& s) { return protocol::storeWithStatusWord(data, n, s); },
                   [&](CmdSet_UKeyBin& s) { return s.storeInData(data, n); },
                   [&](CmdSet_BinStream& s) { return s.storeInData(sector.data(), sector.size()); },
               });
}
