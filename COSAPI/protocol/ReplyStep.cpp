/*
 * Tracks how many replies a line still owes and brings it back in step before the next command.
 * Exchanges report through owe, arrived and doubt; catchUp then drains what waits, writes off what
 * is overdue, and runs either check or awaitOwed for the rest. Private methods rely on the caller
 * holding the mutex, and catchUp and confirm keep it through their device reads, so other threads
 * wait until they finish.
 */
#include "COSAPI/protocol/ReplyStep.h"

#include <algorithm>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"

namespace protocol {

void ReplyStep::owe() {
    // The mutex must be recursive: check calls owe, and drain calls arrived, while it is already
    // held.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_owed;
    m_outOfStep = Clock::now();
}

void ReplyStep::arrived() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A doubled reply can arrive with nothing owed; without this test the unsigned count would
    // wrap.
    if (m_owed != 0) {
        --m_owed;
    }
}

void ReplyStep::doubt() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_doubt = true;
    m_outOfStep = Clock::now();
}

bool ReplyStep::inStep() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return inStepHeld();
}

unsigned ReplyStep::owed() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_owed;
}

COSAPI_RET ReplyStep::catchUp(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Whatever came since the line fell out of step would still wait on it: once the
    // drain finds it quiet past the bound, what is owed or in doubt is lost.
    if (drain(link, device, ctx) && owedLeft() == 0) {
        m_owed = 0;
        m_doubt = false;
    }
    if (inStepHeld()) {
        return cosret::OK;
    }
    StepCheck* stepCheck = link.stepCheck();
    return stepCheck != nullptr ? check(*stepCheck, device, ctx, nullptr)
                                : awaitOwed(link, device, ctx);
}

COSAPI_RET ReplyStep::confirm(ReplyLink& link, void* device, const _cosDeviceContext* ctx,
                              bool* first) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StepCheck* stepCheck = link.stepCheck();
    if (stepCheck == nullptr) {
        *first = true;
        return cosret::OK;
    }
    unsigned stale = 0;
    // Draining first would swallow a late reply and make the stale count come out as zero.
    const COSAPI_RET ret = check(*stepCheck, device, ctx, &stale);
    *first = ret == cosret::OK && stale == 0;
    return ret;
}

bool ReplyStep::drain(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    for (unsigned reads = 0; reads < kDrainReads; ++reads) {
        // Asked before the read, because the read itself uses up the deadline's time.
        const bool cut = devio::ExchangeDeadline::cuts(kDrainWait);
        if (link.dropReply(device, ctx, kDrainWait) != cosret::OK) {
            return !cut;
        }
        arrived();
    }
    return false;
}

COSAPI_RET ReplyStep::check(StepCheck& stepCheck, void* device, const _cosDeviceContext* ctx,
                            unsigned* stale) {
    COSAPI_RET ret = stepCheck.write(device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    // With two replies owed, the loop makes at most ten reads.
    const unsigned reads = m_owed + kCheckStale;
    unsigned came = 0;
    bool cut = false;
    for (; came < reads; ++came) {
        bool answered = false;
        cut = devio::ExchangeDeadline::cuts(kCheckWait);
        ret = stepCheck.read(device, ctx, kCheckWait, &answered);
        if (ret != cosret::OK) {
            break;
        }
        // Replies come in order, so the check's own answer proves that nothing older is still
        // under way.
        if (answered) {
            m_owed = 0;
            m_doubt = false;
            if (stale != nullptr) {
                *stale = came;
            }
            return cosret::OK;
        }
    }
    if (ret == cosret::DEV_TIMEOUT && came != 0 && !cut) {
        countReplies(came);
        return ret;
    }
    // The check's own reply may still come.
    owe();
    // The result is still OK when the read limit ran out without the check's answer, and must not
    // pass as success.
    return ret != cosret::OK ? ret : cosret::RECEIVE_DATA_INVALID;
}

void ReplyStep::countReplies(unsigned came) {
    // The check's own reply is the extra one. With one owed, one arrival leaves one owed and two
    // clear the line; three would wrap without the comparison.
    const unsigned expected = m_owed + 1;
    m_owed = expected > came ? expected - came : 0;
    if (m_owed == 0) {
        m_doubt = false;
    }
}

COSAPI_RET ReplyStep::awaitOwed(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    while (m_owed != 0) {
        // With 5000 ms left this waits 1000, with 300 left it waits 300, and with none left it
        // still makes one 1 ms read before giving up.
        const uint64_t wait = std::clamp(owedLeft(), kDrainWait, kOwedWait);
        const bool cut = devio::ExchangeDeadline::cuts(wait);
        const COSAPI_RET ret = link.dropReply(device, ctx, wait);
        if (ret == cosret::OK) {
            --m_owed;
            continue;
        }
        // A timeout inside the bound fails this call but keeps the count, so the next call resumes
        // the wait.
        if (ret != cosret::DEV_TIMEOUT || owedLeft() != 0 || cut) {
            return ret;
        }
        // The bound has passed while the read found the line quiet.
        m_owed = 0;
    }
    m_doubt = false;
    return cosret::OK;
}

uint64_t ReplyStep::owedLeft() const {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_outOfStep).count();
    // The signed comparison comes first so that the subtraction cannot wrap; after 3200 ms, 1800
    // remain.
    return since >= static_cast<int64_t>(kOwedLostAfter)
               ? 0
               : kOwedLostAfter - static_cast<uint64_t>(since);
}

}  // namespace protocol
