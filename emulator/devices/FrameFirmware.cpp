/*
 * Passes each host call to a handler as one complete frame and keeps a copy of it.
 * modulePacketAnswers() makes such a handler out of one that knows only packet bodies, by parsing
 * the packet before it and building one after it.
 */
#include "emulator/devices/FrameFirmware.h"

namespace emu {

namespace {

constexpr uint8_t kBadPacketStatus = 0xFF;

}  // namespace

void FrameFirmware::receive(const _deviceContext&, const Bytes& bytes,
                            std::vector<Bytes>& answers) {
    m_frames.push_back(bytes);
    std::optional<Bytes> answer = m_handler(bytes);
    if (answer) {
        answers.push_back(std::move(*answer));
    }
}

// The keys are captured by value, so the returned handler does not depend on the caller's copy.
// The bad-packet answer is built without keys, even when keys are set.
FrameHandler modulePacketAnswers(FrameHandler bodyHandler, std::optional<ChannelKeys> keys) {
    return
        [bodyHandler = std::move(bodyHandler), keys](const Bytes& frame) -> std::optional<Bytes> {
            HostPacket packet;
            if (parsePacket(frame.data(), frame.size(), keys, packet) != ParseStatus::Complete) {
                return buildPacket(Bytes{kBadPacketStatus}, nullptr);
            }
            std::optional<Bytes> body = bodyHandler(packet.body);
            if (!body) {
                return std::nullopt;
            }
            return buildPacket(*body, packet.encrypted && keys ? &*keys : nullptr);
        };
}

}  // namespace emu
