#ifndef EMULATOR_DEVICES_CORBYFIRMWARE_H
#define EMULATOR_DEVICES_CORBYFIRMWARE_H

#include <optional>
#include <vector>

#include "emulator/devices/FrameFirmware.h"

namespace emu {

// A Corby module behind its mass-storage interface. Every transfer opens with the
// length byte 0x10 and a 16-byte vendor command block: EF 01 and 14 zero bytes carry a
// module packet behind them, which the handler answers; EF 02 and 14 zero bytes, alone,
// read that answer. A transfer without a proper block is counted and ignored.
class CorbyFirmware : public DeviceFirmware {
  public:
    static constexpr size_t kBlockSize = 17;

    explicit CorbyFirmware(FrameHandler packetHandler) : m_handler(std::move(packetHandler)) {}

    void receive(const _deviceContext& control, const Bytes& bytes,
                 std::vector<Bytes>& answers) override;

    // The module packets written, and the transfers refused.
    const std::vector<Bytes>& packets() const { return m_packets; }
    size_t badTransfers() const { return m_badTransfers; }

  private:
    FrameHandler m_handler;
    std::optional<Bytes> m_pending;
    std::vector<Bytes> m_packets;
    size_t m_badTransfers = 0;
};

}  // namespace emu

#endif
