#ifndef COSAPI_DEVICEIO_EXCHANGEDEADLINE_H
#define COSAPI_DEVICEIO_EXCHANGEDEADLINE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace devio {

// A deadline that another thread may hand to a thread that adopted it: a stopper hands its
// own to the worker it waits for, so that what the worker sends meanwhile ends in time too.
class HandedDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    void hand(Clock::time_point due) { m_due = due.time_since_epoch().count(); }
    void withdraw() { m_due = kNone; }
    std::optional<Clock::time_point> due() const;

  private:
    static constexpr Clock::rep kNone = INT64_MAX;
    std::atomic<Clock::rep> m_due{kNone};
};

// The moment by which the device I/O of the calling thread must be over, in force while the
// scope lives: a call that must answer in time hands it down to every transfer beneath it,
// whichever layer or device type makes it. A transfer waits at most the smaller of its own
// limit and the time left, and none starts once no time is left (TIMEOUT). A scope inside
// another keeps the earlier deadline; its end restores the one before.
class ExchangeDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ExchangeDeadline(Clock::time_point due);
    // This thread's transfers also end by what another thread hands to `handed`.
    explicit ExchangeDeadline(const HandedDeadline& handed);
    ~ExchangeDeadline();
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

    // The deadline in force on this thread, if any.
    static std::optional<Clock::time_point> current();
    // Whether one is in force and has passed.
    static bool passed();
    // Whether a wait of `waitMs` (0: without limit) would be cut short by the deadline: a
    // reply that did not come then may still come, and a quiet line proves nothing.
    static bool cuts(uint64_t waitMs);
    // Bounds the limit of one transfer (milliseconds, 0 for none) by the time left; false,
    // the transfer not to start, when less than a millisecond is left.
    static bool bound(uint64_t& timeoutMs);

  private:
    std::optional<Clock::time_point> m_outerDue;
    const HandedDeadline* m_outerHanded;
};

}  // namespace devio

#endif
