#ifndef TESTS_UNIT_MANAGEMENT_RAWLOADERTESTSUPPORT_H
#define TESTS_UNIT_MANAGEMENT_RAWLOADERTESTSUPPORT_H

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "tests/unit/management/ManagementTestSupport.h"

namespace rawloadertest {

using emu::Bytes;

// How the emulated device tells the host's frames apart.
enum class Framing { Prefixed, LockPacket, Whole };

// "VNRK" C0, the payload length (high first) and the payload.
inline Bytes prefixed(const Bytes& payload) {
    Bytes frame(7 + payload.size());
    const uint8_t head[7] = {'V',
                             'N',
                             'R',
                             'K',
                             0xC0,
                             static_cast<uint8_t>(payload.size() >> 8),
                             static_cast<uint8_t>(payload.size())};
    std::copy(head, head + 7, frame.begin());
    std::copy(payload.begin(), payload.end(), frame.begin() + 7);
    return frame;
}

// The size of the frame at the front of `input`, 0 while it is incomplete.
inline size_t frameSize(Framing framing, const Bytes& input) {
    switch (framing) {
        case Framing::Prefixed:
            return input.size() >= 7 && input.size() >= 7u + (input[5] << 8 | input[6])
                       ? 7u + (input[5] << 8 | input[6])
                       : 0;
        case Framing::LockPacket:
            return input.size() >= 9 && input.size() >= 9u + (input[7] << 8 | input[8])
                       ? 9u + (input[7] << 8 | input[8])
                       : 0;
        case Framing::Whole:
            return input.size();
    }
    return 0;
}

// A module whose firmware is replaced by the test: every whole host frame is recorded
// and answered with what `answer` makes of it (nothing when it gives no bytes).
class RawLoaderTest : public managementtest::ManagementTest {
  protected:
    void useFraming(Framing framing) {
        module->core().setLoaderReader([this, framing](const Bytes& input) {
            emu::FrameStep step;
            const size_t size = frameSize(framing, input);
            if (size == 0) {
                return step;
            }
            const Bytes frame(input.begin(), input.begin() + static_cast<long>(size));
            frames.push_back(frame);
            step.status = emu::ParseStatus::Complete;
            step.consumed = size;
            Bytes reply = answer(frame);
            if (!reply.empty()) {
                step.reply = std::move(reply);
            }
            return step;
        });
        module->core().setRunningLoader(true);
    }

    std::vector<Bytes> frames;
    std::function<Bytes(const Bytes&)> answer = [](const Bytes& frame) { return frame; };
};

// Progress values a transfer reported.
struct ProgressLog {
    std::vector<unsigned long> values;
    static void record(void* user, unsigned long value) {
        static_cast<ProgressLog*>(user)->values.push_back(value);
    }
};

}  // namespace rawloadertest

#endif
