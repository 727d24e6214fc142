#ifndef EMULATOR_DEVICES_TIMEDDEVICE_H
#define EMULATOR_DEVICES_TIMEDDEVICE_H

#include <condition_variable>
#include <mutex>
#include <vector>

#include "emulator/devices/AnswerTimeline.h"
#include "emulator/devices/UserDevice.h"

namespace emu {

// A user device whose answers leave it on a timeline (AnswerTimeline): by default at
// once, as the firmware makes them. A read that finds nothing waits, up to its time
// limit, for an answer still held back, as a read on a real line would; with nothing
// held it times out at once, unless the test has it wait its whole limit.
class TimedDevice : public UserDevice {
  public:
    using Milliseconds = AnswerTimeline::Milliseconds;

    // Every answer leaves `time` after the write that called for it.
    void setAnswerTime(Milliseconds time);
    // The next answer leaves `delay` late.
    void delayNextAnswer(Milliseconds delay);
    // The next answer leaves, and a copy of it `gap` after the host's next write.
    void repeatNextAnswer(Milliseconds gap);
    // The next n answers (messages, as the firmware makes them) are lost: they never leave.
    void loseReplies(unsigned n);
    // All the firmware makes of the next write it answers is lost, a reply and what comes
    // with it (a trailing report) alike.
    void loseNextAnswer();
    // From now on a read that finds nothing waits its whole limit, as on a real line, also
    // with nothing held: for a test that counts on the time failed reads take.
    void waitWholeLimits();
    // Whether an answer is still held back.
    bool holding() const;
    // Waits until the time has come for the answer held back (none, or a copy that waits
    // for the host's next write: at once); it leaves at the host's next call.
    void awaitHeldAnswer() const;

  protected:
    TimedDevice(_DEV_DEVTYPE type, const char* name) : UserDevice(type, name) {}

    // Puts an answer that left on the line, where reads find it; under m_mutex.
    virtual void deliver(Bytes answer) = 0;
    // Whether a read would find something; under m_mutex.
    virtual bool available() const = 0;

    // The answers the firmware made of a write, on their way; under m_mutex.
    void schedule(std::vector<Bytes> answers);
    // Waits, with `lock` on m_mutex, until a read finds something or nothing more can
    // come within the limit of `control`.
    void awaitAnswer(std::unique_lock<std::recursive_mutex>& lock, const _deviceContext& control);
    // Wakes the waiting reads: something came by another road.
    void wake() { m_arrived.notify_all(); }

    mutable std::recursive_mutex m_mutex;

  private:
    void release();

    mutable std::condition_variable_any m_arrived;
    AnswerTimeline m_timeline;
    unsigned m_lose = 0;
    unsigned m_loseWhole = 0;
    bool m_waitWholeLimits = false;
};

}  // namespace emu

#endif
