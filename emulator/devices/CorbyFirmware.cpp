/*
 * Splits each transfer into command block and packet, and holds at most one answer between a write
 * and the read that fetches it.
 */
#include "emulator/devices/CorbyFirmware.h"

#include <algorithm>

namespace emu {

namespace {

constexpr uint8_t kBlockLength = 0x10;
constexpr uint8_t kWrite = 0x01;
constexpr uint8_t kRead = 0x02;

// The direction of a proper command block at the front of `bytes`, else 0.
uint8_t blockDirection(const Bytes& bytes) {
    // The size test comes first, as the tests after it index the block.
    if (bytes.size() < CorbyFirmware::kBlockSize || bytes[0] != kBlockLength || bytes[1] != 0xEF ||
        !std::all_of(bytes.begin() + 3, bytes.begin() + CorbyFirmware::kBlockSize,
                     [](uint8_t b) { return b == 0; })) {
        return 0;
    }
    return bytes[2];
}

}  // namespace

void CorbyFirmware::receive(const _deviceContext&, const Bytes& bytes,
                            std::vector<Bytes>& answers) {
    const uint8_t direction = blockDirection(bytes);
    if (direction == kWrite) {
        const Bytes packet(bytes.begin() + kBlockSize, bytes.end());
        m_packets.push_back(packet);
        // A new packet replaces an answer not yet read.
        m_pending = m_handler(packet);
    } else if (direction == kRead && bytes.size() == kBlockSize) {
        // A read with nothing waiting gives no answer, yet is not counted as bad.
        if (m_pending) {
            answers.push_back(std::move(*m_pending));
            m_pending.reset();
        }
    } else {
        ++m_badTransfers;
    }
}

}  // namespace emu
