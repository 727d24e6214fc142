/*
 * Reads and writes the lock module's packets. The receive loop moves the input to a header, waits
 * until the announced length is there, verifies the check value and hands the packet to the
 * handler, whose answer write turns back into bytes. Both directions share checkValue, so they
 * agree on which bytes are covered. Unfinished packets stay in the caller's buffer until a later
 * call brings the rest.
 */
#include "emulator/serial/SerialLockFirmware.h"

#include <algorithm>

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/Sum16.h"

namespace emu {

namespace {

constexpr uint8_t kHeader[2] = {0xEF, 0x01};
constexpr size_t kFixedSize = 9;  // header, address, identifier, length
constexpr size_t kCheckSize = 2;

// Length is the size of the whole packet, check bytes included, and must be at least 11 or
// contentLength would wrap around. The check bytes themselves are not read, so write can call this
// before it has appended them.
uint16_t checkValue(const uint8_t* packet, size_t length) {
    const size_t contentLength = length - kFixedSize - kCheckSize;
    if (packet[6] == SerialLockFirmware::kModuleCommand) {
        return protocol::crc16Kermit(packet + kFixedSize, contentLength);
    }
    // Identifier, length and content.
    return protocol::sum16(packet + 6, 3 + contentLength);
}

// Returns true when a header opens the input. Without one it empties the input except for a final
// EF, whose 01 may come with the next write: 12 34 EF becomes EF.
bool dropToHeader(Bytes& input) {
    const auto found = std::search(input.begin(), input.end(), kHeader, kHeader + sizeof(kHeader));
    if (found == input.end()) {
        const bool keepLast = !input.empty() && input.back() == kHeader[0];
        input.erase(input.begin(), keepLast ? input.end() - 1 : input.end());
        return false;
    }
    input.erase(input.begin(), found);
    return true;
}

}  // namespace

SerialLockFirmware::SerialLockFirmware()
    : m_handler([](const LockPacket& request) {
          LockPacket answer;
          answer.address = request.address;
          answer.identifier =
              request.identifier == kModuleCommand ? kModuleCommand : kAcknowledgement;
          answer.content = {0x00};
          return std::optional<LockPacket>(answer);
      }) {}

Bytes SerialLockFirmware::write(const LockPacket& packet) {
    Bytes out;
    out.reserve(kFixedSize + packet.content.size() + kCheckSize);
    out.push_back(kHeader[0]);
    out.push_back(kHeader[1]);
    out.insert(out.end(), packet.address.begin(), packet.address.end());
    out.push_back(packet.identifier);
    // The length field counts the check bytes as well: one content byte gives 00 03 and a packet
    // of 12 bytes. The field has 16 bits, so content may be at most 65533 bytes.
    const size_t length = packet.content.size() + kCheckSize;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), packet.content.begin(), packet.content.end());
    const uint16_t check = checkValue(out.data(), out.size() + kCheckSize);
    out.push_back(static_cast<uint8_t>(check >> 8));
    out.push_back(static_cast<uint8_t>(check));
    return out;
}

void SerialLockFirmware::receive(Bytes& input, std::vector<Bytes>& replies) {
    while (dropToHeader(input) && input.size() >= kFixedSize) {
        const size_t announced = input[7] << 8 | input[8];
        // A length below 2 has no room for the check value. Only the two header bytes are dropped,
        // so the search goes on inside what followed them and a real packet there is still found.
        if (announced < kCheckSize) {
            ++m_badPackets;
            input.erase(input.begin(), input.begin() + sizeof(kHeader));
            continue;
        }
        const size_t length = kFixedSize + announced;
        if (input.size() < length) {
            return;
        }
        const uint16_t sent = static_cast<uint16_t>(input[length - 2] << 8 | input[length - 1]);
        const bool good = checkValue(input.data(), length) == sent;
        LockPacket packet;
        std::copy(input.begin() + 2, input.begin() + 6, packet.address.begin());
        packet.identifier = input[6];
        packet.content.assign(input.begin() + kFixedSize, input.begin() + length - kCheckSize);
        // The fields are copied out before this erase, and the packet leaves the input whether or
        // not its check holds, so the loop moves on in both cases.
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
        if (!good) {
            ++m_badPackets;
            continue;
        }
        m_packets.push_back(packet);
        const std::optional<LockPacket> answer = m_handler(packet);
        if (answer) {
            replies.push_back(write(*answer));
        }
    }
}

}  // namespace emu
