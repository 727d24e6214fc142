#ifndef EMULATOR_DEVICES_ANSWERTIMELINE_H
#define EMULATOR_DEVICES_ANSWERTIMELINE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// When the answers of a device leave it for the host: each a while after the write
// that called for it (the firmware's own time, none by default) and never before an
// answer made earlier, and, when a test plans it, one held back (and those behind it) or
// one sent twice. The line that carries them guards it with its own lock.
class AnswerTimeline {
  public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    // Every answer leaves `time` after its write.
    void setAnswerTime(Milliseconds time) { m_answerTime = time; }
    // The next answer (what the firmware makes of the next write that it answers, in as
    // many messages as it takes) leaves `delay` later than it would.
    void delayNext(Milliseconds delay) { m_delayNext = delay; }
    // The next answer leaves as it would, and a copy of it `gap` after the host's write
    // that follows it.
    void repeatNext(Milliseconds gap) { m_repeatNext = gap; }

    // The host wrote, and the firmware made `answers` of it.
    void written(std::vector<Bytes> answers);
    // The answers whose time has come, in the order they leave; taken off the timeline. A
    // copy leaves on its own, as it came apart from the answers around it: a host that reads
    // late, as a loaded machine does, must not find them run together.
    std::vector<Bytes> due();
    // When the next held answer leaves; none while no answer is held, or while the only
    // one held waits for a write.
    std::optional<Clock::time_point> nextDue() const;
    // Whether an answer is still held.
    bool holding() const { return !m_held.empty(); }

  private:
    struct Held {
        Bytes answer;
        Clock::time_point due;
        // A copy that leaves `gap` after the host's next write.
        std::optional<Milliseconds> gapAfterWrite;
        bool copy = false;
    };

    Milliseconds m_answerTime{0};
    // When the last answer made of a write leaves.
    Clock::time_point m_lastDue;
    std::optional<Milliseconds> m_delayNext;
    std::optional<Milliseconds> m_repeatNext;
    std::vector<Held> m_held;
};

}  // namespace emu

#endif
