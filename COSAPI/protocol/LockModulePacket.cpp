/*
 * Builds and opens two kinds of packet that share one layout: nine header bytes ending in the
 * length L, the content, and two check bytes that L also counts. One kind maps a package type to
 * an identifier byte and ends in a 16-bit sum; the other has a fixed address and identifier and
 * ends in a CRC-16 of the content alone. Parsing confirms lengths before it reads the check bytes,
 * and only then hands content on. Since L covers content and check, the check sits at offset 7 + L
 * and the packet ends at 9 + L.
 */
#include "COSAPI/protocol/LockModulePacket.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/Sum16.h"

namespace protocol {

namespace {

constexpr unsigned char kHeader[2] = {0xEF, 0x01};
constexpr unsigned char kModuleAddress[4] = {0xFF, 0xFF, 0x00, 0x00};
constexpr unsigned char kModuleIdentifier = 0x00;
constexpr unsigned long kIdentifierOffset = 6;
constexpr unsigned long kLengthOffset = 7;

struct TypeIdentifier {
    _PackageType type;
    unsigned char identifier;
};

// Read in both directions, by byType when building and by byIdentifier when parsing, so types and
// identifiers must each stay unique: the first match wins.
constexpr TypeIdentifier kIdentifiers[] = {
    {PACKAGE_COMMAND, 0x01},
    {PACKAGE_DATA, 0x02},
    {PACKAGE_END_OF_DATA, 0x08},
    {PACKAGE_ACK, 0x07},
};

const TypeIdentifier* byType(_PackageType type) {
    for (const auto& entry : kIdentifiers) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

const TypeIdentifier* byIdentifier(unsigned char identifier) {
    for (const auto& entry : kIdentifiers) {
        if (entry.identifier == identifier) {
            return &entry;
        }
    }
    return nullptr;
}

// Command and acknowledgement packages open their content with a code byte.
bool carriesCode(_PackageType type) {
    // Build and parse both ask here, which keeps them agreed on whether the first content byte is
    // the code or already data.
    return type == PACKAGE_COMMAND || type == PACKAGE_ACK;
}

bool hasHeader(const unsigned char* in, unsigned long len) {
    return len >= sizeof(kHeader) && in[0] == kHeader[0] && in[1] == kHeader[1];
}

}  // namespace

COSAPI_RET lockPacketBuild(const CmdSet_LockModule& package, Bytes& out) {
    const TypeIdentifier* entry = byType(package.m_type);
    if (entry == nullptr) {
        return cosret::NOT_SUPPORTED;
    }
    // The code byte counts as content. A command with 4 data bytes has contentLen 5 and is sent
    // with L = 7.
    const unsigned long contentLen = package.m_data.size() + (carriesCode(package.m_type) ? 1 : 0);
    if (contentLen + 2 > 0xFFFF) {
        return cosret::ARGUMENTBAD;
    }
    // Replaces whatever `out` held; the error returns above leave it untouched.
    out.assign(kHeader, kHeader + sizeof(kHeader));
    appendBytes(out, package.m_address, sizeof(package.m_address));
    out.push_back(entry->identifier);
    appendBE16(out, static_cast<uint16_t>(contentLen + 2));
    if (carriesCode(package.m_type)) {
        out.push_back(package.m_code);
    }
    appendBytes(out, package.m_data.data(), package.m_data.size());
    lockPacketSeal(out);
    return cosret::OK;
}

void lockPacketSeal(Bytes& packet) {
    // The sum starts at the identifier, so header and address are not covered. The packet must
    // already hold more than those 6 bytes, or the unsigned subtraction wraps.
    appendBE16(packet, sum16(packet.data() + kIdentifierOffset, packet.size() - kIdentifierOffset));
}

COSAPI_RET lockPacketCheck(const unsigned char* in, unsigned long len) {
    if (len < kLockHeaderLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long l = readBE16(in + kLengthOffset);
    // L below 2 has no room for the checksum. Bytes beyond 9 + L are tolerated, so a longer
    // receive buffer passes.
    if (l < 2 || kLockHeaderLen + l > len) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Identifier, length and content: the L + 1 bytes before the checksum.
    const uint16_t sum = sum16(in + kIdentifierOffset, l + 1);
    // With one content byte L is 3: the sum covers the 4 bytes at offsets 6 to 9 and the checksum
    // is read at offset 10.
    if (sum != readBE16(in + kLengthOffset + l)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return cosret::OK;
}

COSAPI_RET lockPacketParse(const unsigned char* in, unsigned long len, CmdSet_LockModule* reply) {
    if (len <= 10 || !hasHeader(in, len)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    COSAPI_RET ret = lockPacketCheck(in, len);
    if (ret != cosret::OK) {
        return ret;
    }
    const TypeIdentifier* entry = byIdentifier(in[kIdentifierOffset]);
    if (entry == nullptr) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* content = in + kLockHeaderLen;
    // Cannot wrap, because lockPacketCheck has already refused an L below 2.
    unsigned long contentLen = readBE16(in + kLengthOffset) - 2;
    unsigned char code = 0;
    if (carriesCode(entry->type)) {
        if (contentLen == 0) {
            return cosret::RECEIVE_DATA_INVALID;
        }
        code = content[0];
        ++content;
        --contentLen;
    }
    // The address is passed on from offset 2, and the result of compose_package becomes the result
    // of the parse.
    return reply->compose_package(entry->type, in + 2, code, content, contentLen);
}

COSAPI_RET lockModuleCommandBuild(unsigned char command, const unsigned char* data,
                                  unsigned long length, Bytes& out) {
    if (length + 3 > 0xFFFF) {
        return cosret::ARGUMENTBAD;
    }
    out.assign(kHeader, kHeader + sizeof(kHeader));
    appendBytes(out, kModuleAddress, sizeof(kModuleAddress));
    out.push_back(kModuleIdentifier);
    // L counts the command byte, the data and the CRC: 5 data bytes give L = 8.
    appendBE16(out, static_cast<uint16_t>(length + 3));
    // Remembered so that the CRC starts at the command byte and leaves out the header.
    const size_t contentOffset = out.size();
    out.push_back(command);
    appendBytes(out, data, length);
    appendBE16(out, crc16Kermit(out.data() + contentOffset, out.size() - contentOffset));
    return cosret::OK;
}

COSAPI_RET lockModuleReplyOpen(const unsigned char* in, unsigned long len,
                               const unsigned char** body, unsigned long* bodyLen) {
    unsigned long size = 0;
    // lockPacketSize proves that all 9 + L bytes were received, which the CRC read below relies
    // on.
    if (len <= 10 || !hasHeader(in, len) || lockPacketSize(in, len, &size) != cosret::OK) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The content must hold the status byte besides the CRC.
    const unsigned long l = readBE16(in + kLengthOffset);
    if (l < 3) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* content = in + kLockHeaderLen;
    if (crc16Kermit(content, l - 2) != readBE16(in + kLengthOffset + l)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *body = content;
    *bodyLen = l - 2;
    // `body` points into `in` and is not a copy, so it is valid only as long as the caller's
    // buffer.
    return cosret::OK;
}

COSAPI_RET lockPacketSize(const unsigned char* in, unsigned long len, unsigned long* size) {
    if (len < kLockHeaderLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long total = kLockHeaderLen + readBE16(in + kLengthOffset);
    if (total > len) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *size = total;
    return cosret::OK;
}

}  // namespace protocol
