#ifndef EMULATOR_SERIAL_SERIALLOCKFIRMWARE_H
#define EMULATOR_SERIAL_SERIALLOCKFIRMWARE_H

#include <array>
#include <functional>
#include <optional>

#include "emulator/serial/SerialFirmware.h"

namespace emu {

// One lock-module packet as the module sees it.
struct LockPacket {
    std::array<uint8_t, 4> address{};
    uint8_t identifier = 0;
    Bytes content;  // code byte and data, or data only
};

// A fingerprint lock module on a serial line. It reads packets of header EF 01,
// address, identifier, length and content, checked by their 16-bit sum, or by the
// CRC-16 of the content when they carry a module command (identifier 00). Packets
// that fail their check are dropped unanswered.
class SerialLockFirmware : public SerialFirmware {
  public:
    static constexpr uint8_t kModuleCommand = 0x00;
    static constexpr uint8_t kAcknowledgement = 0x07;

    using Handler = std::function<std::optional<LockPacket>(const LockPacket& request)>;

    // Answers a module command with status 0 and a lock packet with an
    // acknowledgement of confirmation code 0, from the address it came to.
    SerialLockFirmware();

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void receive(Bytes& input, std::vector<Bytes>& replies) override;

    // The bytes of a packet, its check value computed for its identifier.
    static Bytes write(const LockPacket& packet);

    const std::vector<LockPacket>& packets() const { return m_packets; }
    size_t badPackets() const { return m_badPackets; }

  private:
    Handler m_handler;
    std::vector<LockPacket> m_packets;
    size_t m_badPackets = 0;
};

}  // namespace emu

#endif
