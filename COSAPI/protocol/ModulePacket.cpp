/*
 * Wraps a body in a sync word, flag, length and CRC-16, and unwraps it again. Encryption happens
 * before framing and decryption after the CRC check, so the CRC covers the bytes as they travel.
 * The flag written when sealing tells the opening side whether to decipher.
 */
#include "COSAPI/protocol/ModulePacket.h"

#include "COSAPI/protocol/ChannelCipher.h"
#include "COSAPI/protocol/Crc16.h"

namespace protocol {

namespace {

constexpr unsigned long kFlagOffset = 5;
constexpr unsigned char kFlagEncrypted = 0x01;

COSAPI_RET appendBody(Bytes& out, unsigned char flag, const unsigned char* body,
                      unsigned long length) {
    // The overhead is the 8 header bytes plus the CRC, so a body may have up to 65525 bytes.
    if (length > 0xFFFF - kModulePacketOverhead) {
        return cosret::ARGUMENTBAD;
    }
    out.insert(out.end(), kModuleSyncWord, kModuleSyncWord + sizeof(kModuleSyncWord));
    out.push_back(0x00);
    out.push_back(flag);
    appendBE16(out, static_cast<uint16_t>(length));
    appendBytes(out, body, length);
    appendBE16(out, crc16Kermit(body, length));
    return cosret::OK;
}

}  // namespace

COSAPI_RET modulePacketAppend(const CmdCryptParam* crypt, const Bytes& plain, Bytes& out) {
    if (crypt == nullptr) {
        return appendBody(out, 0, plain.data(), plain.size());
    }
    // Ciphering into a local buffer keeps `out` unchanged on failure; padding has grown the body
    // by the time appendBody checks its length.
    Bytes body;
    COSAPI_RET ret = channelCipher(crypt, plain.data(), plain.size(), true, body);
    if (ret != cosret::OK) {
        return ret;
    }
    return appendBody(out, kFlagEncrypted, body.data(), body.size());
}

COSAPI_RET modulePacketOpen(const CmdCryptParam* crypt, const unsigned char* packet,
                            unsigned long len, Bytes& plain) {
    if (len < kModulePacketOverhead) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long bodyLen = readBE16(packet + kModuleBodyLengthOffset);
    // The check above keeps this subtraction from wrapping. A 20-byte packet may announce at most
    // 10 body bytes, which leaves the CRC readable behind them.
    if (bodyLen > len - kModulePacketOverhead) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* body = packet + kModuleBodyOffset;
    if (crc16Kermit(body, bodyLen) != readBE16(body + bodyLen)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if ((packet[kFlagOffset] & kFlagEncrypted) == 0) {
        plain.assign(body, body + bodyLen);
        return cosret::OK;
    }
    if (crypt == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return channelCipher(crypt, body, bodyLen, false, plain);
}

}  // namespace protocol
