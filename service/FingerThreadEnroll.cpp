#include <sys/types.h>

#include <memory>
#include <new>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerServiceCore.h"
#include "service/FingerThread.h"

namespace {

using namespace cosret;

// Statuses of an enrolment that still runs.
bool enrolmentGoesOn(COSAPI_RET status) {
    return statusIn(status, {DEV_WAITING, DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER,
                             DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT, DEV_FP_GOOD_FINGER,
                             DEV_FP_WAIT_FINGEROFF, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

// Touch verdicts that never end an enrolment with a signal of their own.
bool isTouchVerdict(COSAPI_RET status) {
    return statusIn(status,
                    {DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT,
                     DEV_FP_GOOD_FINGER, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

// Touches that count as a stage of the enrolment.
bool isStage(COSAPI_RET status) {
    return statusIn(status, {DEV_FP_GOOD_FINGER, DEV_FP_SIMILAR});
}

uint64_t stageProgress(uint64_t counter, uint64_t touches) {
    return static_cast<uint64_t>(static_cast<double>(counter) / static_cast<double>(touches + 1) *
                                 100.0);
}

}  // namespace

COSAPI_RET FingerThread::list_module_records(FingerServiceCore* service, FPRecordArray& list,
                                             unsigned long& count) {
    COSAPI_RET status = list.create(kWorkerListSize);
    TR_LOG("COSAPI_NewFPRecord return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    for (unsigned long i = 0; i < list.size(); ++i) {
        list[i].type = COSAPI_FPRECORD_INDEX;
    }
    count = list.size();
    status = service->library().getFPList(service->m_context, nullptr, list.get(), &count);
    count = boundedCount(count, list.size());
    TR_LOG("COSAPI_GetFPList return %s, oldFPCount = %zd", TR_Util_GetCOSAPIRetString(status),
           static_cast<ssize_t>(count));
    return status;
}

COSAPI_RET FingerThread::choose_slot(FingerServiceCore* service, EnrollMessageArray& message) {
    const _tr_features& features = service->selectedFeatures();
    FPRecordArray list;
    unsigned long count = 0;
    COSAPI_RET status = list_module_records(service, list, count);
    if (status != OK) {
        return status;
    }
    size_t slot = 0;
    status = service->findFreeIndex(features.start_enroll_id, list.get(), count, &slot);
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
    message[0].count = service->enrollTouchCount();
    message[0].firstFlag = 0;
    message[0].secondFlag = 0;
    message[0].thirdFlag = 0;
    return status;
}

void FingerThread::report_touch(FingerServiceCore* service, COSAPI_RET status, uint64_t& counter,
                                uint64_t& progress) {
    if (isStage(status)) {
        const uint64_t touches = service->enrollTouchCount();
        if (counter < touches) {
            ++counter;
        }
        if (touches != 0) {
            progress = stageProgress(counter, touches);
        }
        emit_enroll_status(service, progress, static_cast<int>(status));
    } else if (statusIn(status, {DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT,
                                 DEV_FP_NOT_FULL_FINGER_ACCEPT})) {
        emit_enroll_status(service, progress, static_cast<int>(status));
    }
}

COSAPI_RET FingerThread::poll_enrolment(FingerServiceCore* service, _COSAPI_FPRecord* out,
                                        uint64_t& counter, uint64_t& progress,
                                        bool endAtFirstTouch) {
    const int64_t timeout = service->m_bioDevs.features[0].enroll_timeout;
    COSAPI_RET previous = OK;
    uint64_t lastActivity = CommUtil_GetTickCount();
    for (;;) {
        bool goOn = true;
        const unsigned request = service->loop_condition(goOn);
        if (!goOn) {
            return request;
        }
        const COSAPI_RET status =
            service->library().getEnrollFPState(service->m_context, nullptr, out);
        // A stage is an event of its own: two accepted touches read back to back (the
        // worker paused for a list request in between) are two stages.
        if (status != previous || isStage(status)) {
            TR_LOG("COSAPI_GetEnrollFPState return %s", TR_Util_GetCOSAPIRetString(status));
            report_touch(service, status, counter, progress);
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

COSAPI_RET FingerThread::finish_enrolment(FingerServiceCore* service, _COSAPI_FPRecord* out,
                                          uint64_t progress) {
    DeviceLibrary& device = service->library();
    std::unique_ptr<_tr_store_data> store(new (std::nothrow) _tr_store_data());
    COSAPI_RET status = HOST_MEMORY;
    if (store != nullptr) {
        status = service->fpRecord2StoreData(out, store.get());
        TR_LOG("fpRecord2StoreData return %s", TR_Util_GetCOSAPIRetString(status));
    }
    if (status == OK) {
        status = service->storeFinger(service->m_id, store.get());
        TR_LOG("storeFinger return %s", TR_Util_GetCOSAPIRetString(status));
        if (status == OK) {
            emit_enroll_status(service, progress, OK);
            return OK;
        }
        TR_LOG_ERROR("store finger to system failed, delete enrolled finger");
        device.deleteFP(service->m_context, nullptr, out, 1);
    }
    // No file for the new module record: take it back so that both stay in step.
    device.abortFP(service->m_context, nullptr);
    TR_LOG("finger already stored in device, but enroll process failed, so we delete it");
    device.deleteFP(service->m_context, nullptr, out, 1);
    return enroll_final_report(service, progress, status);
}

COSAPI_RET FingerThread::enroll_final_report(FingerServiceCore* service, uint64_t progress,
                                             COSAPI_RET status) {
    if (!isTouchVerdict(status)) {
        emit_enroll_status(service, progress, static_cast<int>(status));
    }
    return status;
}

COSAPI_RET FingerThread::start_enrolment(FingerServiceCore* service, EnrollMessageArray& message,
                                         FPRecordArray& out) {
    const _tr_features& features = service->selectedFeatures();
    COSAPI_RET status = OK;
    if (features.support_fp_list) {
        status = choose_slot(service, message);
    }
    if (status == OK && service->m_bioDevs.features[0].verify_before_enroll) {
        status = static_cast<COSAPI_RET>(verify_before_enroll(service));
    }
    if (status != OK) {
        return status;
    }
    out.create(1);
    if (out.get() != nullptr && features.record_is_vector) {
        out[0].type = COSAPI_FPRECORD_DATA;
    }
    service->library().abortFP(service->m_context, nullptr);
    status = service->library().enrollFP(service->m_context, nullptr, message.get());
    TR_LOG("COSAPI_EnrollFP return %s", TR_Util_GetCOSAPIRetString(status));
    return status;
}

COSAPI_RET FingerThread::run_enrolment(FingerServiceCore* service, uint64_t& progress) {
    EnrollMessageArray message;
    FPRecordArray out;
    COSAPI_RET status = first_condition(service);
    if (status == OK) {
        status = start_enrolment(service, message, out);
        if (status != OK) {
            service->library().abortFP(service->m_context, nullptr);
        }
    }
    if (status != OK) {
        progress = 0;
        return enroll_final_report(service, progress, status);
    }
    uint64_t counter = 1;
    status = poll_enrolment(service, out.get(), counter, progress, false);
    if (status == OK) {
        return finish_enrolment(service, out.get(), progress);
    }
    service->library().abortFP(service->m_context, nullptr);
    return enroll_final_report(service, progress, status);
}

int FingerThread::enroll_thread(FingerServiceCore* service) {
    TR_LOG("enter function %s", __func__);
    COSAPI_RET status = start_precondition(service);
    if (status != OK) {
        emit_enroll_status(service, 0, static_cast<int>(status));
    } else {
        lock_all(service);
        uint64_t progress = 0;
        status = run_enrolment(service, progress);
        unlock_all(service);
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return static_cast<int>(status);
}
