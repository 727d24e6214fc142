/*
 * Queues a device's answers on a timeline and passes them to deliver() once they are due, after
 * dropping those a test asked to lose. schedule() applies the losses, queues the rest and delivers
 * what is already due; awaitAnswer() sleeps from one due time to the next and delivers on waking.
 * The settings, the loss counters and the timeline are all guarded by m_mutex.
 */
#include "emulator/devices/TimedDevice.h"

#include <algorithm>

namespace emu {

void TimedDevice::setAnswerTime(Milliseconds time) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_timeline.setAnswerTime(time);
}

void TimedDevice::delayNextAnswer(Milliseconds delay) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_timeline.delayNext(delay);
}

void TimedDevice::repeatNextAnswer(Milliseconds gap) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_timeline.repeatNext(gap);
}

void TimedDevice::waitWholeLimits() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_waitWholeLimits = true;
}

bool TimedDevice::holding() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_timeline.holding();
}

void TimedDevice::awaitHeldAnswer() const {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    for (;;) {
        const std::optional<AnswerTimeline::Clock::time_point> next = m_timeline.nextDue();
        if (!next || AnswerTimeline::Clock::now() >= *next) {
            return;
        }
        m_arrived.wait_until(lock, *next);
    }
}

void TimedDevice::loseReplies(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_lose = n;
}

void TimedDevice::loseNextAnswer() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_loseWhole;
}

// The whole-answer loss goes first and empties the list, so the per-message count is not spent on
// the same write. A write without answers uses up neither. With m_lose at 3 and two answers, both
// are dropped and one loss stays for the next write.
void TimedDevice::schedule(std::vector<Bytes> answers) {
    if (m_loseWhole != 0 && !answers.empty()) {
        --m_loseWhole;
        answers.clear();
    }
    const size_t lost = std::min<size_t>(m_lose, answers.size());
    answers.erase(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(lost));
    m_lose -= static_cast<unsigned>(lost);
    m_timeline.written(std::move(answers));
    release();
}

void TimedDevice::release() {
    for (Bytes& answer : m_timeline.due()) {
        deliver(std::move(answer));
    }
}

// `lock` must be the thread's only hold on the recursive mutex: the wait gives up one level, and a
// second would keep other threads out during the sleep.
void TimedDevice::awaitAnswer(std::unique_lock<std::recursive_mutex>& lock,
                              const _deviceContext& control) {
    const AnswerTimeline::Clock::time_point deadline =
        AnswerTimeline::Clock::now() + Milliseconds(control.timeout);
    const bool limited = control.timeoutEnabled != 0;
    for (;;) {
        release();
        const std::optional<AnswerTimeline::Clock::time_point> next = m_timeline.nextDue();
        if (available() || (!next && !(limited && m_waitWholeLimits)) ||
            (limited && AnswerTimeline::Clock::now() >= deadline)) {
            return;
        }
        // `next` has a value here, since an unlimited wait with nothing held has returned above.
        if (!limited) {
            m_arrived.wait_until(lock, *next);
        } else {
            m_arrived.wait_until(lock, next ? std::min(*next, deadline) : deadline);
        }
    }
}

}  // namespace emu
