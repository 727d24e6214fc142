/*
 * Seals packets that a caller has already laid out and checks received ones. Sealing appends to
 * the frame and writes only the check bytes, so header and length stay as the caller set them.
 * Received packets have their announced body length tested before the CRC is computed.
 */
#include "COSAPI/protocol/RawPackets.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/LockModulePacket.h"
#include "COSAPI/protocol/ModulePacket.h"

namespace protocol {

namespace {

// Both packets carry their length and identifier within the first 8 bytes.
constexpr unsigned long kRawMinimum = 8;
// A received packet: header, at least one body byte and the CRC.
constexpr unsigned long kRawReplyMinimum = kModulePacketOverhead + 1;

bool isRawPacket(const BorrowedData& packet) {
    // More than 8 bytes means at least one body byte, so the offsets subtracted later cannot wrap.
    return packet.m_data != nullptr && packet.m_dataLen > kRawMinimum;
}

}  // namespace

COSAPI_RET rawModulePacket(const BorrowedData& packet, Bytes& frame) {
    if (!isRawPacket(packet)) {
        return cosret::ARGUMENTBAD;
    }
    appendBytes(frame, packet.m_data, packet.m_dataLen);
    appendBE16(frame, crc16Kermit(packet.m_data + kModuleBodyOffset,
                                  packet.m_dataLen - kModuleBodyOffset));
    return cosret::OK;
}

COSAPI_RET rawLockPacket(const BorrowedData& packet, Bytes& frame) {
    if (!isRawPacket(packet)) {
        return cosret::ARGUMENTBAD;
    }
    // lockPacketSeal sums from offset 6 of the vector it gets, so a separate copy keeps bytes
    // already in `frame` out of the sum.
    Bytes sealed(packet.m_data, packet.m_data + packet.m_dataLen);
    lockPacketSeal(sealed);
    frame.insert(frame.end(), sealed.begin(), sealed.end());
    return cosret::OK;
}

bool rawModuleCrcMatches(const unsigned char* in, unsigned long len, CrcPlace place) {
    if (in == nullptr || len < kModulePacketOverhead) {
        return false;
    }
    const unsigned long bodyLen = readBE16(in + kModuleBodyLengthOffset);
    if (bodyLen > len - kModulePacketOverhead) {
        return false;
    }
    // With 20 bytes received and a 4-byte body, AfterBody reads the CRC at offset 12 and AtEnd at
    // 18.
    const unsigned long crcOffset =
        place == CrcPlace::AfterBody ? kModuleBodyOffset + bodyLen : len - 2;
    return crc16Kermit(in + kModuleBodyOffset, bodyLen) == readBE16(in + crcOffset);
}

COSAPI_RET rawModuleReplyStore(const unsigned char* in, unsigned long len, CmdSet& reply) {
    if (in == nullptr || len < kRawReplyMinimum) {
        return cosret::ARGUMENTBAD;
    }
    if (!rawModuleCrcMatches(in, len, CrcPlace::AtEnd)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Header and body are stored, along with any bytes between body and CRC.
    return reply.storeInData(in, len - 2);
}

}  // namespace protocol
