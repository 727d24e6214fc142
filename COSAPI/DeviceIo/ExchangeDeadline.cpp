/*
 * Keeps the I/O deadline of each thread in thread-local variables that scope objects set and
 * restore. One holds the thread's own deadline, the other points to one that another thread may
 * hand over or withdraw at any time; every query takes the earlier of the two.
 */
#include "COSAPI/DeviceIo/ExchangeDeadline.h"

#include <algorithm>

namespace devio {

namespace {

using Clock = ExchangeDeadline::Clock;

thread_local std::optional<Clock::time_point> t_due;
thread_local const HandedDeadline* t_handed = nullptr;

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
    if (!a || !b) {
        return a ? a : b;
    }
    return std::min(*a, *b);
}

// Whole milliseconds left, none when the deadline has passed.
std::optional<uint64_t> millisecondsLeft() {
    // No value means no deadline, while 0 means that it is due. Fractions are dropped, so 0.9 ms
    // left counts as 0.
    const std::optional<Clock::time_point> due = ExchangeDeadline::current();
    if (!due) {
        return std::nullopt;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now());
    return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

}  // namespace

std::optional<HandedDeadline::Clock::time_point> HandedDeadline::due() const {
    // Read once, so the test and the conversion see the same value even if another thread changes
    // it in between.
    const Clock::rep due = m_due;
    if (due == kNone) {
        return std::nullopt;
    }
    return Clock::time_point(Clock::duration(due));
}

ExchangeDeadline::ExchangeDeadline(Clock::time_point due)
    : m_outerDue(t_due), m_outerHanded(t_handed) {
    t_due = earlier(t_due, due);
}

// A thread adopts one handed deadline at a time: an adoption inside another stands in for it
// while it lives.
ExchangeDeadline::ExchangeDeadline(const HandedDeadline& handed)
    : m_outerDue(t_due), m_outerHanded(t_handed) {
    // Only the address is kept, so the handed object must outlive this scope.
    t_handed = &handed;
}

// Scopes must end in reverse order on the thread that made them, or the wrong values are restored.
ExchangeDeadline::~ExchangeDeadline() {
    t_due = m_outerDue;
    t_handed = m_outerHanded;
}

std::optional<Clock::time_point> ExchangeDeadline::current() {
    return earlier(t_due, t_handed != nullptr ? t_handed->due() : std::nullopt);
}

bool ExchangeDeadline::passed() {
    const std::optional<Clock::time_point> due = current();
    return due && Clock::now() >= *due;
}

bool ExchangeDeadline::cuts(uint64_t waitMs) {
    const std::optional<uint64_t> left = millisecondsLeft();
    return left && (waitMs == 0 || *left < waitMs);
}

bool ExchangeDeadline::bound(uint64_t& timeoutMs) {
    const std::optional<uint64_t> left = millisecondsLeft();
    if (!left) {
        return true;
    }
    if (*left == 0) {
        return false;
    }
    // 0 stands for no limit, so a plain minimum would keep it unlimited; with 250 ms left, 0 and
    // 1000 both become 250.
    timeoutMs = timeoutMs == 0 ? *left : std::min(timeoutMs, *left);
    return true;
}

}  // namespace devio
