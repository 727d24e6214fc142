/*
 * Judges a single finger touch against a time limit. runTouchCheck starts getImageThread, which
 * runs an enrolment and polls it while the caller counts down on the console. The two share one
 * TouchRecord: the thread publishes result and then done, and the caller sets stop to end the
 * polling. The caller joins the thread before it reads the result or returns, because the record
 * lives on its stack.
 */
#include <cstdio>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestFPModuleQC.h"

namespace trftools {

namespace {

constexpr uint64_t kCountdownStepMs = 1000;
constexpr uint32_t kDonePollMs = 10;

// Polls the running enrolment until a touch is judged or the inspector stops it.
COSAPI_RET waitForTouch(TouchRecord* record, COSAPI_RET started) {
    COSAPI_RET last = started;
    while (!record->stop.load()) {
        last = COSAPI_GetEnrollFPState(record->handle, nullptr, nullptr);
        if (last == cosret::DEV_WAITING || last == cosret::DEV_FP_WAIT_FINGEROFF) {
            continue;
        }
        if (!key::asksForAnotherTouch(last)) {
            break;
        }
        std::printf("请重新按压手指\n");
    }
    return last;
}

COSAPI_RET startEnrollment(void* handle) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitEnrollFPMessage(&message);
    COSAPI_RET ret = COSAPI_InitFPRecord_Index(&message.target, 0);
    if (ret == cosret::OK) {
        ret = COSAPI_EnrollFP(handle, nullptr, &message);
    }
    // Reached whether or not the enrolment started, so the message is released on both paths.
    COSAPI_FreeEnrollFPMessage(&message);
    return ret;
}

TouchOutcome judge(COSAPI_RET status) {
    switch (status) {
        case cosret::OK:
            return {TouchVerdict::PASS, status};
        case cosret::DEV_TIMEOUT:
            return {TouchVerdict::TIMEOUT, status};
        case cosret::DEV_FP_NOT_FULL_FINGER:
        case cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT:
            return {TouchVerdict::OFF_CENTRE, status};
        default:
            return {TouchVerdict::ERROR, status};
    }
}

}  // namespace

void* getImageThread(void* argument) {
    auto* record = static_cast<TouchRecord*>(argument);
    if (record == nullptr) {
        return nullptr;
    }
    record->done.store(false);
    record->result.store(cosret::UNKOWN);
    COSAPI_AbortFP(record->handle, nullptr);
    COSAPI_RET last = startEnrollment(record->handle);
    if (last == cosret::OK) {
        last = waitForTouch(record, last);
        // Polling ends at the first judged touch or on stop, when the enrolment may still be
        // running, so it is aborted.
        COSAPI_AbortFP(record->handle, nullptr);
    }
    // A good finger is a pass for this check, and judge knows a pass only as OK.
    record->result.store(last == cosret::DEV_FP_GOOD_FINGER ? cosret::OK : last);
    record->done.store(true);
    return nullptr;
}

TouchOutcome runTouchCheck(void* handle, uint64_t budgetMs) {
    TouchRecord record;
    record.handle = handle;
    std::thread toucher(getImageThread, &record);
    std::printf("请在%lds内按压手指...\n", static_cast<long>(budgetMs / kCountdownStepMs));
    const uint64_t start = CommUtil_GetTickCount();
    uint64_t shown = 0;
    bool timedOut = false;
    while (!record.done.load()) {
        const uint64_t elapsed = CommUtil_GetTickCount() - start;
        if (elapsed >= budgetMs) {
            timedOut = true;
            break;
        }
        if (elapsed / kCountdownStepMs > shown) {
            shown = elapsed / kCountdownStepMs;
            const uint64_t whole = budgetMs / kCountdownStepMs;
            // With a budget of 5000 ms, whole is 5; at 1000 ms shown becomes 1 and 4 seconds are
            // left.
            const long left = static_cast<long>(whole > shown ? whole - shown : 0);
            std::printf("\r剩余时间: %02lds", left);
            std::fflush(stdout);
        }
        CommUtil_Sleep(kDonePollMs);
    }
    // On a timeout this is what lets the thread leave its loop; without it, join would wait until
    // the device itself ended the enrolment.
    record.stop.store(true);
    toucher.join();
    // Time that ran out on the inspector's clock fails, whatever the thread last saw.
    return timedOut ? TouchOutcome{TouchVerdict::TIMEOUT, cosret::DEV_TIMEOUT}
                    : judge(record.result.load());
}

}  // namespace trftools
