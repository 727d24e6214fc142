#ifndef EMULATOR_MODULE_MODULEFRAME_H
#define EMULATOR_MODULE_MODULEFRAME_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// The module's half of the channel: SM4 key and IV once the host installed a key.
struct ChannelKeys {
    std::array<uint8_t, 16> key{};
    std::array<uint8_t, 16> iv{};
};

// One command as the module receives it.
struct HostPacket {
    bool encrypted = false;
    Bytes body;  // plain body: command byte, then data
};

enum class ParseStatus { Complete, NeedMore, Bad };

struct ParseResult {
    ParseStatus status = ParseStatus::NeedMore;
    size_t consumed = 0;  // bytes of the input that the frame took (also for a bad frame)
    HostPacket packet;
};

// Reads one host frame ("VNRK" C0, length, module packet) from the front of `in`,
// checking the CRC and decrypting the body when the flag says so.
ParseResult parseHostFrame(const Bytes& in, const std::optional<ChannelKeys>& keys);

// A reply's plain body: the status, then the data.
Bytes replyBody(uint8_t status, const Bytes& data = {});
// Builds the reply frame for a status and data, encrypted under `keys` when given.
Bytes buildReplyFrame(uint8_t status, const Bytes& data, const ChannelKeys* keys);
// The module packet inside a reply frame; empty when the frame is too short for one.
Bytes replyFramePacket(const Bytes& frame);

// The module packet alone (header, flag, body length, body, CRC), as a module on a
// serial line reads and writes it.
// Reads a packet of exactly `length` bytes: the body must fill it and match its CRC;
// an encrypted body is decrypted under `keys`.
ParseStatus parsePacket(const uint8_t* packet, size_t length,
                        const std::optional<ChannelKeys>& keys, HostPacket& out);
// Whether the bytes begin as a module packet does (its header), however it goes on.
bool isModulePacket(const uint8_t* packet, size_t length);
// The packet around a plain body, encrypted under `keys` when given.
Bytes buildPacket(const Bytes& plain, const ChannelKeys* keys);

// SM4-CBC with padding under the channel keys; false when the cipher refuses.
bool channelCipher(const ChannelKeys& keys, const Bytes& in, bool encrypt, Bytes& out);

}  // namespace emu

#endif
