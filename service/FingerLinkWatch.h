#ifndef SERVICE_FINGERLINKWATCH_H
#define SERVICE_FINGERLINKWATCH_H

#include <chrono>

#include "COSAPI/COSAPI_Ret.h"

// Tells from the answers to a run of polls when the module's link is lost for good. The
// library answers COMMUNICATE_FAIL only once its own retries over a reopened handle have
// failed, which is also how a module that left the bus shows; a connection to a module
// that came back as a new device fails the same way for ever. One such answer may still
// pass; an unbroken run of them over the bound may not. Lost, late or garbled replies
// answer otherwise and never count.
class FingerLinkWatch {
  public:
    using Clock = std::chrono::steady_clock;

    explicit FingerLinkWatch(Clock::duration bound);

    // Takes the status of a poll that ended at `now`: true once every poll since the
    // bound began has failed on the link.
    bool lost(COSAPI_RET status, Clock::time_point now);

  private:
    Clock::duration m_bound;
    bool m_failing = false;
    Clock::time_point m_since;
};

#endif
