#include "emulator/module/ModuleFrame.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace emu {

namespace {

constexpr uint8_t kPrefix[5] = {'V', 'N', 'R', 'K', 0xC0};
constexpr uint8_t kPacketHeader[5] = {0xEF, 0x01, 0xFF, 0xFF, 0x00};
constexpr size_t kPrefixSize = 7;   // prefix and 2-byte length
constexpr size_t kPacketSize = 10;  // header, flag, body length, CRC

}  // namespace

bool channelCipher(const ChannelKeys& keys, const Bytes& in, bool encrypt, Bytes& out) {
    if (in.empty()) {
        return false;
    }
    out.assign(in.size() + 16, 0);
    size_t outLength = out.size();
    if (CommUtil_sm4_cbc(keys.key.data(), keys.iv.data(), in.data(), in.size(), out.data(),
                         &outLength, 1, encrypt ? 1 : 0) != 0) {
        return false;
    }
    out.resize(outLength);
    return true;
}

ParseResult parseHostFrame(const Bytes& in, const std::optional<ChannelKeys>& keys) {
    ParseResult result;
    if (in.size() < kPrefixSize) {
        return result;
    }
    if (!std::equal(kPrefix, kPrefix + sizeof(kPrefix), in.begin())) {
        result.status = ParseStatus::Bad;
        result.consumed = in.size();
        return result;
    }
    const size_t packetLength = protocol::readBE16(&in[5]);
    if (in.size() < kPrefixSize + packetLength) {
        return result;
    }
    result.consumed = kPrefixSize + packetLength;
    result.status = parsePacket(&in[kPrefixSize], packetLength, keys, result.packet);
    return result;
}

bool isModulePacket(const uint8_t* packet, size_t length) {
    return length >= sizeof(kPacketHeader) &&
           std::equal(kPacketHeader, kPacketHeader + sizeof(kPacketHeader), packet);
}

ParseStatus parsePacket(const uint8_t* packet, size_t length,
                        const std::optional<ChannelKeys>& keys, HostPacket& out) {
    if (length < kPacketSize) {
        return ParseStatus::Bad;
    }
    const size_t bodyLength = protocol::readBE16(packet + 6);
    if (bodyLength + kPacketSize != length ||
        !std::equal(kPacketHeader, kPacketHeader + sizeof(kPacketHeader), packet)) {
        return ParseStatus::Bad;
    }
    const uint8_t* body = packet + 8;
    if (protocol::crc16Kermit(body, bodyLength) != protocol::readBE16(body + bodyLength)) {
        return ParseStatus::Bad;
    }
    Bytes sent(body, body + bodyLength);
    out.encrypted = (packet[5] & 0x01) != 0;
    if (!out.encrypted) {
        out.body = std::move(sent);
    } else if (!keys || !channelCipher(*keys, sent, false, out.body)) {
        return ParseStatus::Bad;
    }
    return out.body.empty() ? ParseStatus::Bad : ParseStatus::Complete;
}

Bytes buildPacket(const Bytes& plain, const ChannelKeys* keys) {
    Bytes body;
    if (keys == nullptr || !channelCipher(*keys, plain, true, body)) {
        body = plain;
        keys = nullptr;
    }
    Bytes packet(kPacketHeader, kPacketHeader + sizeof(kPacketHeader));
    packet.push_back(keys != nullptr ? 0x01 : 0x00);
    protocol::appendBE16(packet, body.size());
    packet.insert(packet.end(), body.begin(), body.end());
    protocol::appendBE16(packet, protocol::crc16Kermit(body.data(), body.size()));
    return packet;
}

Bytes replyBody(uint8_t status, const Bytes& data) {
    Bytes plain(data.size() + 1);
    plain[0] = status;
    std::copy(data.begin(), data.end(), plain.begin() + 1);
    return plain;
}

Bytes buildReplyFrame(uint8_t status, const Bytes& data, const ChannelKeys* keys) {
    const Bytes packet = buildPacket(replyBody(status, data), keys);
    Bytes frame(kPrefix, kPrefix + sizeof(kPrefix));
    protocol::appendBE16(frame, packet.size());
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

Bytes replyFramePacket(const Bytes& frame) {
    if (frame.size() < kPrefixSize) {
        return {};
    }
    return Bytes(frame.begin() + kPrefixSize, frame.end());
}

}  // namespace emu
