#ifndef SERVICE_CALLDEADLINE_H
#define SERVICE_CALLDEADLINE_H

#include <chrono>

// The moment by which a bus call must be done with the module, so that it answers in time
// whatever the module does: each step of its work starts only when the longest the step
// may take still ends by then.
class CallDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit CallDeadline(Clock::time_point due) : m_due(due) {}

    // Whether a step that may take `bound`, started at `now`, ends by the deadline.
    bool allows(Clock::duration bound, Clock::time_point now = Clock::now()) const {
        return now + bound <= m_due;
    }

  private:
    Clock::time_point m_due;
};

#endif
