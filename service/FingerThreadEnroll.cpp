/*
 * Runs one enrolment from the request to the stored record file. enroll_thread takes the operation
 * locks around run_enrolment, which starts the module, polls the touches, has the result confirmed
 * and only then lets finish_enrolment write the file. A failure on the way aborts the module's
 * operation once a start was tried, and goes through enroll_final_report, which decides whether it
 * is signalled. A new module record that gets no file is deleted again.
 */
#include <memory>
#include <new>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerThread.h"

namespace {

using namespace cosret;

// Touch verdicts that never end an enrolment with a signal of their own.
bool isTouchVerdict(COSAPI_RET status) {
    return statusIn(status,
                    {DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE, DEV_FP_REDUNDANT,
                     DEV_FP_GOOD_FINGER, DEV_FP_NOT_FULL_FINGER_ACCEPT, DEV_FP_SIMILAR});
}

}  // namespace

COSAPI_RET FingerThread::finish_enrolment(FingerWorkerSteps& steps, _COSAPI_FPRecord* out,
                                          uint64_t progress) {
    FingerWorkerHost& service = steps.host();
    DeviceLibrary& device = service.library();
    // The parentheses zero the whole record, so the unused tail of the name and the data is zero
    // in the file. If the memory is missing, status stays HOST_MEMORY and the module record is
    // taken back below.
    std::unique_ptr<_tr_store_data> store(new (std::nothrow) _tr_store_data());
    COSAPI_RET status = HOST_MEMORY;
    if (store != nullptr) {
        status = service.fpRecord2StoreData(out, store.get());
        TR_LOG("fpRecord2StoreData return %s", TR_Util_GetCOSAPIRetString(status));
    }
    if (status == OK) {
        status = service.storeFinger(service.userId(), store.get());
        TR_LOG("storeFinger return %s", TR_Util_GetCOSAPIRetString(status));
        if (status == OK) {
            emit_enroll_status(&service, progress, OK);
            return OK;
        }
        TR_LOG_ERROR("store finger to system failed, delete enrolled finger");
        service.deleteRecords(out, 1);
    }
    // No file for the new module record: take it back so that both stay in step.
    device.abortFP(service.moduleHandle(), service.moduleOptions());
    TR_LOG("finger already stored in device, but enroll process failed, so we delete it");
    service.deleteRecords(out, 1);
    return enroll_final_report(service, progress, status);
}

// Hands the status back unchanged, so that callers can return the call itself. A bad image, for
// example, is returned without a final signal, while FILE_EXISTS is sent. The callers here come
// with failures only; success is signalled by finish_enrolment.
COSAPI_RET FingerThread::enroll_final_report(FingerWorkerHost& service, uint64_t progress,
                                             COSAPI_RET status) {
    if (!isTouchVerdict(status)) {
        emit_enroll_status(&service, progress, static_cast<int>(status));
    }
    return status;
}

COSAPI_RET FingerThread::start_enrolment(FingerWorkerSteps& steps, EnrollMessageArray& message,
                                         FPRecordArray& out) {
    FingerWorkerHost& service = steps.host();
    const _tr_features& features = service.selectedFeatures();
    COSAPI_RET status = OK;
    if (features.support_fp_list) {
        status = steps.choose_slot(message);
    }
    // The check switch is element 0's setting; every connection selects element 0
    // (the selected index is never set to anything else), so it is this record's.
    if (status == OK && features.verify_before_enroll) {
        // A finger that is already in the module comes back as FILE_EXISTS and ends the start
        // here, before the real enrolment has begun.
        status = static_cast<COSAPI_RET>(verify_before_enroll(&service));
    }
    if (status != OK) {
        return status;
    }
    out.create(1);
    if (out.get() != nullptr && features.record_is_vector) {
        out[0].type = COSAPI_FPRECORD_DATA;
    }
    service.library().abortFP(service.moduleHandle(), service.moduleOptions());
    status = service.startEnrolment(message.get());
    TR_LOG("COSAPI_EnrollFP return %s", TR_Util_GetCOSAPIRetString(status));
    return status;
}

COSAPI_RET FingerThread::run_enrolment(FingerWorkerSteps& steps, uint64_t& progress) {
    FingerWorkerHost& service = steps.host();
    EnrollMessageArray message;
    FPRecordArray out;
    COSAPI_RET status = steps.first_condition(m_ticket);
    if (status == OK) {
        status = start_enrolment(steps, message, out);
        // Only a start that failed may have left something running in the module. When the first
        // condition refuses, nothing has been started and no abort is sent.
        if (status != OK) {
            service.library().abortFP(service.moduleHandle(), service.moduleOptions());
        }
    }
    if (status != OK) {
        progress = 0;
        return enroll_final_report(service, progress, status);
    }
    uint64_t counter = 1;
    status = steps.poll_enrolment(out.get(), counter, progress, false);
    if (status == OK) {
        // The confirmation must come before finish_enrolment, which deletes the module record when
        // it cannot store it. An enrolment that is not confirmed must reach neither the file nor
        // that delete.
        status = steps.confirm_enrolment(message);
    }
    if (status == OK) {
        return finish_enrolment(steps, out.get(), progress);
    }
    // The slots stay as the module has them: a success refused deletes nothing.
    service.library().abortFP(service.moduleHandle(), service.moduleOptions());
    return enroll_final_report(service, progress, status);
}

int FingerThread::enroll_thread(FingerWorkerHost* service) {
    TR_LOG("enter function %s", __func__);
    // run hands the service over even when it is null, so nothing here dereferences it until this
    // test has passed. A refusal leaves without the locks, which are not yet taken.
    COSAPI_RET status = FingerWorkerSteps::start_precondition(service);
    if (status != OK) {
        emit_enroll_status(service, 0, static_cast<int>(status));
    } else {
        // The locks are released by hand, not by a scope, so a return added before the unlock
        // would leave them held. run_enrolment brings its failures back as a status for that
        // reason.
        service->lockOperations();
        FingerWorkerSteps steps = steps_on(*service);
        uint64_t progress = 0;
        status = run_enrolment(steps, progress);
        service->unlockOperations();
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return static_cast<int>(status);
}
