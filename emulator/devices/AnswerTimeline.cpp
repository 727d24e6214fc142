/*
 * Schedules a device's answers after each host write and releases those whose time has come. All
 * wait in one vector; a copy has no due time until a later write supplies it, so sorting and the
 * next wake-up treat it apart.
 */
#include "emulator/devices/AnswerTimeline.h"

#include <algorithm>

namespace emu {

void AnswerTimeline::written(std::vector<Bytes> answers) {
    const Clock::time_point now = Clock::now();
    // Waiting copies are dated before this write adds its own, which must wait for the following
    // write.
    for (Held& held : m_held) {
        if (held.gapAfterWrite) {
            held.due = now + *held.gapAfterWrite;
            held.gapAfterWrite.reset();
        }
    }
    // A write without answers leaves a planned delay or repeat for the next answered one.
    if (answers.empty()) {
        return;
    }
    Clock::time_point due = now + m_answerTime;
    if (m_delayNext) {
        due += *m_delayNext;
        m_delayNext.reset();
    }
    // The firmware answers its commands in turn: no answer leaves before one it made
    // earlier.
    due = std::max(due, m_lastDue);
    // After an answer held back to 100 ms, one due at 10 ms also leaves at 100 ms.
    m_lastDue = due;
    for (Bytes& answer : answers) {
        if (m_repeatNext) {
            m_held.push_back({answer, due, m_repeatNext, true});
        }
        m_held.push_back({std::move(answer), due, std::nullopt});
    }
    m_repeatNext.reset();
}

std::vector<Bytes> AnswerTimeline::due() {
    const Clock::time_point now = Clock::now();
    // Stable: answers due at the same time leave in the order they were made.
    std::stable_sort(m_held.begin(), m_held.end(), [](const Held& a, const Held& b) {
        return !a.gapAfterWrite && (b.gapAfterWrite || a.due < b.due);
    });
    std::vector<Bytes> leaving;
    auto end = m_held.begin();
    while (end != m_held.end() && !end->gapAfterWrite && end->due <= now) {
        // A copy behind other answers stays for the next call.
        if (end->copy && !leaving.empty()) {
            break;
        }
        leaving.push_back(std::move(end->answer));
        if ((end++)->copy) {
            break;
        }
    }
    m_held.erase(m_held.begin(), end);
    return leaving;
}

std::optional<AnswerTimeline::Clock::time_point> AnswerTimeline::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Held& held : m_held) {
        if (!held.gapAfterWrite && (!next || held.due < *next)) {
            next = held.due;
        }
    }
    return next;
}

}  // namespace emu
