#include "service/FingerWorkerSteps.h"

#include <sys/types.h>

#include <utility>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

using namespace cosret;

// Statuses of an enrolment that still runs.
bool enrolmentGoesOn(COSAPI_RET status) {
    return statusIn(status, {DEV_WAITING, DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER,
                             DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT, DEV_FP_GOOD_FINGER,
                             DEV_FP_WAIT_FINGEROFF, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

// Touches that count as a stage of the enrolment.
bool isStage(COSAPI_RET status) {
    return statusIn(status, {DEV_FP_GOOD_FINGER, DEV_FP_SIMILAR});
}

// What a module reports on a touch: an enrolment that ends after one of these has had one.
bool reportsTouch(COSAPI_RET status) {
    return statusIn(status,
                    {DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT, DEV_FP_GOOD_FINGER,
                     DEV_FP_WAIT_FINGEROFF, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

uint64_t stageProgress(uint64_t counter, uint64_t touches) {
    return static_cast<uint64_t>(static_cast<double>(counter) / static_cast<double>(touches + 1) *
                                 100.0);
}

}  // namespace

FingerWorkerSteps::FingerWorkerSteps(FingerWorkerHost& host, EnrollReport report)
    : m_host(host), m_report(std::move(report)) {}

COSAPI_RET FingerWorkerSteps::start_precondition(FingerWorkerHost* host) {
    if (host == nullptr) {
        return ARGUMENTBAD;
    }
    if (!host->connected()) {
        return COMMUNICATE_FAIL;
    }
    return host->claimed() ? OK : DEV_OP_CANCEL;
}

COSAPI_RET FingerWorkerSteps::first_condition(uint64_t ticket) {
    // A stop that came between the request for this worker and its locks.
    if (m_host.stoppedSince(ticket)) {
        TR_LOG("stopped before start");
        return DEV_OP_CANCEL;
    }
    // Serves requests and waits while the system sleeps before the first command.
    bool goOn = true;
    const unsigned status = m_host.loop_condition(goOn);
    return goOn ? OK : status;
}

COSAPI_RET FingerWorkerSteps::list_module_records(FPRecordArray& list, unsigned long& count) {
    COSAPI_RET status = list.create(kWorkerListSize);
    TR_LOG("COSAPI_NewFPRecord return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    const _cosDeviceContext options = m_host.moduleOptions(ModuleExchange::SlotTable);
    // An answer that does not fit a slot table is another command's (sent twice, or late):
    // the table is read once more, after the library has put the link back in step.
    status = RECEIVE_DATA_INVALID;
    for (int reads = 0; reads < 2 && status == RECEIVE_DATA_INVALID; ++reads) {
        for (unsigned long i = 0; i < list.size(); ++i) {
            list[i].type = COSAPI_FPRECORD_INDEX;
        }
        count = list.size();
        status = m_host.library().getFPList(m_host.moduleHandle(), &options, list.get(), &count);
    }
    count = boundedCount(count, list.size());
    TR_LOG("COSAPI_GetFPList return %s, oldFPCount = %zd", TR_Util_GetCOSAPIRetString(status),
           static_cast<ssize_t>(count));
    return status;
}

COSAPI_RET FingerWorkerSteps::choose_slot(EnrollMessageArray& message) {
    const _tr_features& features = m_host.selectedFeatures();
    FPRecordArray list;
    unsigned long count = 0;
    COSAPI_RET status = list_module_records(list, count);
    if (status != OK) {
        return status;
    }
    size_t slot = 0;
    status = m_host.findFreeSlot(features.start_enroll_id, list.get(), count, &slot);
    TR_LOG("findFreeIndex return %s, enroll_id = %zd", TR_Util_GetCOSAPIRetString(status),
           static_cast<ssize_t>(slot));
    if (status != OK) {
        return status;
    }
    list.reset();
    TR_LOG("COSAPI_DeleteFPRecord return %s", "OK");
    if (static_cast<uint64_t>(slot) - features.start_enroll_id >= features.max_total_record_count) {
        TR_LOG_ERROR(
            "find free index out of range (%zd > %d)", static_cast<ssize_t>(slot),
            static_cast<int>(features.start_enroll_id + features.max_total_record_count - 1));
        return DEV_STORAGE_FULL;
    }
    TR_LOG("find free index %zd", static_cast<ssize_t>(slot));
    status = message.create(1);
    TR_LOG("COSAPI_NewEnrollFPMessage return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    status = COSAPI_InitFPRecord_Index(&message[0].target, slot);
    TR_LOG("COSAPI_InitFPRecord_Index return %s", TR_Util_GetCOSAPIRetString(status));
    message[0].count = m_host.enrollTouchCount();
    message[0].firstFlag = 0;
    message[0].secondFlag = 0;
    message[0].thirdFlag = 0;
    return status;
}

void FingerWorkerSteps::report_touch(COSAPI_RET status, uint64_t& counter, uint64_t& progress) {
    if (isStage(status)) {
        const uint64_t touches = m_host.enrollTouchCount();
        if (counter < touches) {
            ++counter;
        }
        if (touches != 0) {
            progress = stageProgress(counter, touches);
        }
        m_report(progress, static_cast<int>(status));
    } else if (statusIn(status, {DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT,
                                 DEV_FP_NOT_FULL_FINGER_ACCEPT})) {
        m_report(progress, static_cast<int>(status));
    }
}

COSAPI_RET FingerWorkerSteps::poll_enrolment(_COSAPI_FPRecord* out, uint64_t& counter,
                                             uint64_t& progress, bool endAtFirstTouch) {
    // The time limit is element 0's setting; every connection selects element 0
    // (the selected index is never set to anything else), so it is this record's.
    const int64_t timeout = m_host.selectedFeatures().enroll_timeout;
    m_touched = false;
    COSAPI_RET previous = OK;
    uint64_t lastActivity = CommUtil_GetTickCount();
    for (;;) {
        bool goOn = true;
        const unsigned request = m_host.loop_condition(goOn);
        if (!goOn) {
            return request;
        }
        const COSAPI_RET status =
            m_host.library().getEnrollFPState(m_host.moduleHandle(), m_host.moduleOptions(), out);
        m_touched = m_touched || reportsTouch(status);
        // A stage is an event of its own: two accepted touches read back to back (the
        // worker paused for a list request in between) are two stages.
        if (status != previous || isStage(status)) {
            TR_LOG("COSAPI_GetEnrollFPState return %s", TR_Util_GetCOSAPIRetString(status));
            report_touch(status, counter, progress);
        }
        const uint64_t now = CommUtil_GetTickCount();
        if (timeout != 0 && statusIn(status, {DEV_WAITING, DEV_FP_WAIT_FINGEROFF})) {
            if (now - lastActivity >= static_cast<uint64_t>(timeout)) {
                return DEV_TIMEOUT;
            }
        } else {
            lastActivity = now;
        }
        if (endAtFirstTouch && status == DEV_FP_GOOD_FINGER) {
            return status;
        }
        if (!enrolmentGoesOn(status)) {
            return status;
        }
        previous = status;
    }
}

// A success answer carries no tag: the copy of a start's answer sent twice, or an answer
// late past its command, reads as one. A real enrolment ends on a touch, and with more than
// one touch the module reports the others first; with one, its success is the only report,
// and then the slot table must hold the enrolment's slot, which the slot choice found free.
COSAPI_RET FingerWorkerSteps::confirm_enrolment(const EnrollMessageArray& message) {
    if (m_touched) {
        return OK;
    }
    TR_LOG("the enrolment answered success before any touch of it was reported");
    COSAPI_RET status = RECEIVE_DATA_INVALID;
    if (message.get() != nullptr && message[0].target.type == COSAPI_FPRECORD_INDEX) {
        FPRecordArray list;
        unsigned long count = 0;
        status = list_module_records(list, count);
        bool held = false;
        for (unsigned long i = 0; status == OK && i < count && !held; ++i) {
            held = list[i].index == message[0].target.index;
        }
        status = status == OK && !held ? RECEIVE_DATA_INVALID : status;
    }
    TR_LOG("the success %s", status == OK ? "holds: the module lists the slot" : "is refused");
    return status;
}

COSAPI_RET FingerWorkerSteps::prepare_match(FPRecordArray& records, unsigned long count,
                                            VerifyMessageArray& message,
                                            VerifyResultArray& results) {
    const _tr_features& features = m_host.selectedFeatures();
    COSAPI_RET status = message.create(1);
    TR_LOG("COSAPI_NewVerifyFPMessage return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    status = results.create(kWorkerListSize);
    TR_LOG("COSAPI_NewVerifyFPResult return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    if (features.verify_with_list) {
        message[0].mode = COSAPI_VERIFY_LIST;
        message[0].list = records.get();
        message[0].count = count;
    }
    for (unsigned long i = 0; features.record_is_vector && i < results.size(); ++i) {
        results[i].record.type = COSAPI_FPRECORD_DATA;
    }
    return OK;
}
