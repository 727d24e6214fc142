#include "emulator/module/ModuleFrame.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/Crc16.h"

namespace emu {

namespace {

constexpr uint8_t kPrefix[5] = {'V', 'N', 'R', 'K', 0xC0};
constexpr uint8_t kPacketHeader[5] = {0xEF, 0x01, 0xFF, 0xFF, 0x00};
constexpr size_t kPrefixSize = 7;   // prefix and 2-byte length
constexpr size_t kPacketSize = 10;  // header, flag, body length, CRC

uint16_t readBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void appendBigEndian16(Bytes& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

bool sm4(const ChannelKeys& keys, const Bytes& in, bool encrypt, Bytes& out) {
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

}  // namespace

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
    const size_t packetLength = readBigEndian16(&in[5]);
    if (in.size() < kPrefixSize + packetLength) {
        return result;
    }
    result.status = ParseStatus::Bad;
    result.consumed = kPrefixSize + packetLength;
    if (packetLength < kPacketSize) {
        return result;
    }
    const uint8_t* packet = &in[kPrefixSize];
    const size_t bodyLength = readBigEndian16(packet + 6);
    if (bodyLength + kPacketSize != packetLength ||
        !std::equal(kPacketHeader, kPacketHeader + sizeof(kPacketHeader), packet)) {
        return result;
    }
    const uint8_t* body = packet + 8;
    if (protocol::crc16Kermit(body, bodyLength) != readBigEndian16(body + bodyLength)) {
        return result;
    }
    Bytes sent(body, body + bodyLength);
    result.packet.encrypted = (packet[5] & 0x01) != 0;
    if (!result.packet.encrypted) {
        result.packet.body = std::move(sent);
    } else if (!keys || !sm4(*keys, sent, false, result.packet.body)) {
        return result;
    }
    if (result.packet.body.empty()) {
        return result;
    }
    result.status = ParseStatus::Complete;
    return result;
}

Bytes buildReplyFrame(uint8_t status, const Bytes& data, const ChannelKeys* keys) {
    Bytes plain(data.size() + 1);
    plain[0] = status;
    std::copy(data.begin(), data.end(), plain.begin() + 1);
    Bytes body;
    if (keys == nullptr || !sm4(*keys, plain, true, body)) {
        body = std::move(plain);
        keys = nullptr;
    }
    Bytes frame(kPrefix, kPrefix + sizeof(kPrefix));
    appendBigEndian16(frame, body.size() + kPacketSize);
    frame.insert(frame.end(), kPacketHeader, kPacketHeader + sizeof(kPacketHeader));
    frame.push_back(keys != nullptr ? 0x01 : 0x00);
    appendBigEndian16(frame, body.size());
    frame.insert(frame.end(), body.begin(), body.end());
    appendBigEndian16(frame, protocol::crc16Kermit(body.data(), body.size()));
    return frame;
}

}  // namespace emu
