#include "emulator/serial/SerialModuleFirmware.h"

#include <algorithm>

namespace emu {

namespace {

constexpr uint8_t kSyncWord[4] = {0xEF, 0x01, 0xFF, 0xFF};
constexpr size_t kHeaderSize = 8;  // sync word, 00, flag, body length
constexpr size_t kPacketOverhead = 10;

// Drops the bytes before the first sync word; without one, keeps only a tail that
// may still grow into it. True when a sync word opens the input.
bool dropToSync(Bytes& input) {
    const auto found =
        std::search(input.begin(), input.end(), kSyncWord, kSyncWord + sizeof(kSyncWord));
    if (found == input.end()) {
        const size_t keep = std::min(input.size(), sizeof(kSyncWord) - 1);
        input.erase(input.begin(), input.end() - static_cast<std::ptrdiff_t>(keep));
        return false;
    }
    input.erase(input.begin(), found);
    return true;
}

}  // namespace

SerialModuleFirmware::SerialModuleFirmware()
    : m_handler([](const Bytes&) { return std::optional<Bytes>(Bytes{0x00}); }) {}

void SerialModuleFirmware::receive(Bytes& input, std::vector<Bytes>& replies) {
    while (dropToSync(input) && input.size() >= kHeaderSize) {
        const size_t length = kPacketOverhead + (input[6] << 8 | input[7]);
        if (input.size() < length) {
            return;
        }
        HostPacket packet;
        const ParseStatus status = parsePacket(input.data(), length, m_keys, packet);
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
        if (status != ParseStatus::Complete) {
            ++m_badPackets;
            replies.push_back(buildPacket(Bytes{kBadFrameStatus}, nullptr));
            continue;
        }
        m_bodies.push_back(packet.body);
        const std::optional<Bytes> answer = m_handler(packet.body);
        if (answer) {
            const bool encrypt = packet.encrypted && m_keys.has_value();
            replies.push_back(buildPacket(*answer, encrypt ? &*m_keys : nullptr));
        }
    }
}

}  // namespace emu
