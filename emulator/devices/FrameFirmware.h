#ifndef EMULATOR_DEVICES_FRAMEFIRMWARE_H
#define EMULATOR_DEVICES_FRAMEFIRMWARE_H

#include <functional>
#include <optional>
#include <vector>

#include "emulator/devices/MessageDevice.h"
#include "emulator/module/ModuleFrame.h"

namespace emu {

// A frame of the host to the device's answer; none: the device stays silent.
using FrameHandler = std::function<std::optional<Bytes>(const Bytes& frame)>;

// A firmware that reads each call's bytes as one frame and answers through a handler
// (the Bluetooth, CCore and bridge devices, whose frames need no joining).
class FrameFirmware : public DeviceFirmware {
  public:
    explicit FrameFirmware(FrameHandler handler) : m_handler(std::move(handler)) {}

    void receive(const _deviceContext& control, const Bytes& bytes,
                 std::vector<Bytes>& answers) override;

    // Every frame received.
    const std::vector<Bytes>& frames() const { return m_frames; }

  private:
    FrameHandler m_handler;
    std::vector<Bytes> m_frames;
};

// A module that reads each frame as one module packet and answers with a packet built
// from the body its handler gives (status byte, then data), encrypted under `keys`
// exactly when the command was. A packet it cannot read is answered with status 0xFF.
FrameHandler modulePacketAnswers(FrameHandler bodyHandler,
                                 std::optional<ChannelKeys> keys = std::nullopt);

}  // namespace emu

#endif
