/*
 * Times an unbroken run of link failures, fed one poll at a time with times that must not run
 * backwards.
 */
#include "service/FingerLinkWatch.h"

FingerLinkWatch::FingerLinkWatch(Clock::duration bound) : m_bound(bound) {}

bool FingerLinkWatch::lost(COSAPI_RET status, Clock::time_point now) {
    if (status != cosret::COMMUNICATE_FAIL) {
        m_failing = false;
        return false;
    }
    if (!m_failing) {
        m_failing = true;
        m_since = now;
    }
    // With a bound of 5 s, failures at 10 s and 14 s give false and one at 15 s gives true.
    return now - m_since >= m_bound;
}
