#ifndef EMULATOR_SERIAL_SERIALMODULEFIRMWARE_H
#define EMULATOR_SERIAL_SERIALMODULEFIRMWARE_H

#include <functional>
#include <optional>

#include "emulator/module/ModuleFrame.h"
#include "emulator/serial/SerialFirmware.h"

namespace emu {

// A fingerprint module or key on a serial line. It hunts the stream for the sync word
// of the module packet (so wake-up bytes and noise before it pass), reads the packet
// its body length announces and answers with a packet of its own, encrypted exactly
// when the command was. A packet it cannot read is answered with status 0xFF.
class SerialModuleFirmware : public SerialFirmware {
  public:
    static constexpr uint8_t kBadFrameStatus = 0xFF;

    // Plain command body (command byte and data, or an APDU) to plain reply body
    // (status and data, or data and status word); none: the module stays silent.
    using Handler = std::function<std::optional<Bytes>(const Bytes& body)>;

    SerialModuleFirmware();

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setChannelKeys(const ChannelKeys& keys) { m_keys = keys; }

    void receive(Bytes& input, std::vector<Bytes>& replies) override;

    // The plain bodies of the packets read, and the count of those refused.
    const std::vector<Bytes>& bodies() const { return m_bodies; }
    size_t badPackets() const { return m_badPackets; }

  private:
    Handler m_handler;
    std::optional<ChannelKeys> m_keys;
    std::vector<Bytes> m_bodies;
    size_t m_badPackets = 0;
};

}  // namespace emu

#endif
