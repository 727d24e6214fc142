/*
 * Finds out, before an enrolment, whether the finger is already among the module's records.
 * verify_before_enroll has the records of the enrolment range collected, then polls a match of a
 * touch against them, or, when there are none, polls a trial enrolment until its first good touch.
 * Either way OK means that the enrolment may go on, and start_enrolment gives up on every other
 * status. The poll loop of the match also serves requests from outside and watches the link, so it
 * can end without a touch.
 */
#include <chrono>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerLinkWatch.h"
#include "service/FingerThread.h"

namespace {

using namespace cosret;

// How long every poll may fail on the link before the module is taken for gone: the
// check does not reconnect, so otherwise only a stop would end it. An unplugged module
// fails a poll within some 35 ms, so this is dozens of failed polls, each one already
// retried by the library.
constexpr auto kLinkLossBound = std::chrono::seconds(2);

// Statuses while the module waits for the touch to match, communication trouble
// included: the check keeps polling through them, unless the link is lost for good.
bool matchGoesOn(COSAPI_RET status) {
    return statusIn(
        status, {DEV_TIMEOUT, DEV_WAITING, UNKOWN, COMMUNICATE_FAIL, RECEIVE_DATA_INVALID, DEV_BUSY,
                 DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_NO_FINGER_FEATURE,
                 DEV_FP_BAD_IMAGE, DEV_FP_WAIT_FINGEROFF});
}

// These are the touch verdicts that isTouchVerdict of the enrolment keeps quiet about, plus OK,
// after which the enrolment goes on and reports for itself. FILE_EXISTS is not among them, so a
// finger found in the module is signalled.
bool endsCheckSilently(COSAPI_RET status) {
    return statusIn(
        status, {OK, DEV_FP_GOOD_FINGER, DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE,
                 DEV_FP_REDUNDANT, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

}  // namespace

// Copies the module records whose slot lies in the enrolment range to the front of inRange, in
// list order, and counts them. A failed listing or allocation returns before count is touched, so
// the caller has to start it at zero.
COSAPI_RET FingerThread::check_in_range(FingerWorkerSteps& steps, FPRecordArray& inRange,
                                        unsigned long& count) {
    const _tr_features& features = steps.host().selectedFeatures();
    FPRecordArray all;
    unsigned long listed = 0;
    COSAPI_RET status = steps.list_module_records(all, listed);
    if (status != OK) {
        return status;
    }
    status = inRange.create(kWorkerListSize);
    TR_LOG("COSAPI_NewFPRecord return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    // The end is exclusive: with a start of 10 and a maximum of 5 it is 15, so slots 10 to 14 are
    // kept and a record in slot 15 is left out of the match.
    const uint32_t end = features.start_enroll_id + features.max_total_record_count;
    count = 0;
    for (unsigned long i = 0; i < listed; ++i) {
        const uint64_t slot = all[i].index;
        if (slot >= features.start_enroll_id && slot < end) {
            status = COSAPI_CopyFPRecord(&inRange[count], &all[i]);
            if (status != OK) {
                return status;
            }
            ++count;
        }
    }
    return OK;
}

// Answers OK when the touch matches none of the records, which the module tells as
// DEV_FP_COMMON_ERROR, and FILE_EXISTS when it matches one. An OK from the poll is therefore the
// bad outcome here, and the results themselves are not looked at.
COSAPI_RET FingerThread::check_by_match(FingerWorkerSteps& steps, FPRecordArray& inRange,
                                        unsigned long count) {
    FingerWorkerHost& service = steps.host();
    DeviceLibrary& device = service.library();
    VerifyMessageArray message;
    VerifyResultArray results;
    COSAPI_RET status = steps.prepare_match(inRange, count, message, results);
    if (status != OK) {
        return status;
    }
    device.abortFP(service.moduleHandle(), service.moduleOptions());
    status = service.startMatch(message.get());
    TR_LOG("COSAPI_VerifyFP return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    TR_LOG("please put your finger on...");
    COSAPI_RET previous = OK;
    FingerLinkWatch link(kLinkLossBound);
    for (;;) {
        // The call gets the count by address and may change it, so each round offers the full size
        // of the array again.
        unsigned long resultCount = results.size();
        const COSAPI_RET touch = device.getVerifyFPState(
            service.moduleHandle(), service.moduleOptions(), results.get(), &resultCount);
        // The two waiting statuses come round after round and pass only when they differ from the
        // last one logged. Any other status passes each time, so two bad images in a row are both
        // reported and both start the match anew.
        if (!statusIn(touch, {DEV_WAITING, DEV_FP_WAIT_FINGEROFF}) || touch != previous) {
            TR_LOG("COSAPI_GetVerifyFPState 0x%x", touch);
            previous = touch;
            if (statusIn(touch, {DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE})) {
                emit_enroll_status(&service, 0, static_cast<int>(touch));
                service.startMatch(message.get());
            }
        }
        bool goOn = true;
        bool served = false;
        // A request that was served and ends the check returns its own status, ahead of whatever
        // the poll has just answered. One that lets the check go on falls through to the tests
        // below.
        const unsigned request = service.serve_requests(goOn, served);
        if (served && !goOn) {
            return request;
        }
        // This has to come before matchGoesOn, which counts link failures as waiting and would
        // keep polling a module that is gone.
        if (link.lost(touch, FingerLinkWatch::Clock::now())) {
            TR_LOG_ERROR("every poll failed on the link for %lld ms: the module is gone",
                         static_cast<long long>(std::chrono::milliseconds(kLinkLossBound).count()));
            return touch;
        }
        if (matchGoesOn(touch)) {
            continue;
        }
        if (touch == DEV_FP_COMMON_ERROR) {
            // The accepted touch counts as one step of the enrolment's touches plus one, cut to a
            // whole percentage: 4 touches give 1/5, so 20, and 7 give 12.5, so 12.
            const uint64_t touches = service.enrollTouchCount();
            const auto progress =
                static_cast<uint64_t>(1.0 / static_cast<double>(touches + 1) * 100.0);
            emit_enroll_status(&service, progress, static_cast<int>(DEV_FP_GOOD_FINGER));
            return OK;
        }
        // A finger that matches a stored one is not enrolled a second time.
        return touch == OK ? FILE_EXISTS : touch;
    }
}

// With no records to match against, starts an enrolment only to see one good touch. The message
// and the record are its own, so the slot that start_enrolment chose before stays as it was. The
// enrolment is still open on return, and verify_before_enroll aborts it.
COSAPI_RET FingerThread::check_by_first_touch(FingerWorkerSteps& steps, uint64_t& progress) {
    FingerWorkerHost& service = steps.host();
    const _tr_features& features = service.selectedFeatures();
    DeviceLibrary& device = service.library();
    device.abortFP(service.moduleHandle(), service.moduleOptions());
    EnrollMessageArray message;
    COSAPI_RET status = OK;
    if (features.support_fp_list) {
        status = steps.choose_slot(message);
        if (status != OK) {
            return status;
        }
    }
    FPRecordArray out;
    out.create(1);
    if (out.get() != nullptr && features.record_is_vector) {
        out[0].type = COSAPI_FPRECORD_DATA;
    }
    status = service.startEnrolment(message.get());
    TR_LOG("COSAPI_EnrollFP return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    uint64_t counter = 0;
    status = steps.poll_enrolment(out.get(), counter, progress, true);
    if (status == DEV_FP_GOOD_FINGER) {
        return OK;
    }
    // A whole enrolment from one touch is not what the check asked for.
    return status == OK ? UNKOWN : status;
}

int FingerThread::verify_before_enroll(FingerWorkerHost* service) {
    TR_LOG("enter function %s", __func__);
    // enroll_thread has tested this before it took the operation locks; it is tested again here,
    // and a refusal is signalled at once with progress 0.
    COSAPI_RET status = FingerWorkerSteps::start_precondition(service);
    if (status != OK) {
        emit_enroll_status(service, 0, static_cast<int>(status));
        TR_LOG("leave function %s, return code 0x%x", __func__, status);
        return static_cast<int>(status);
    }
    FingerWorkerSteps steps = steps_on(*service);
    uint64_t progress = 0;
    FPRecordArray inRange;
    unsigned long count = 0;
    status = check_in_range(steps, inRange, count);
    if (status == OK) {
        // Only the first-touch check writes progress, so a failed match is reported below with 0.
        status = count != 0 ? check_by_match(steps, inRange, count)
                            : check_by_first_touch(steps, progress);
    }
    // Ends the match or the trial enrolment whatever the outcome was, so that neither is still
    // running when the real enrolment starts. While the service is sleeping the module gets no
    // abort.
    if (!service->sleeping()) {
        service->library().abortFP(service->moduleHandle(), service->moduleOptions());
    }
    if (!endsCheckSilently(status)) {
        emit_enroll_status(service, progress, static_cast<int>(status));
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return static_cast<int>(status);
}
