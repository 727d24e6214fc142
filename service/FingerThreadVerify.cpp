/*
 * Runs a fingerprint verification on a worker's thread, from taking the operation locks to the
 * closing signal. verify_thread repeats verify_pass until it matches, ends for good or runs out of
 * reconnects. A pass loads the user's records, starts a match on the module and polls it, and
 * verify_match then decides whether a reported success belongs to this user. Link failures are
 * handled at two levels: the poll reconnects and restarts its match in place, while failures
 * outside it lead to a forced reconnect and a new pass. One VerifyPass serves all passes and tells
 * verify_thread whether an abort is due and whether retries are spent.
 */
#include <sys/types.h>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerThread.h"

namespace {

using namespace cosret;

// Limits two separate loops: the attempts of one reconnect_in_place call, and the forced
// reconnects of a whole verification.
constexpr unsigned kReconnects = 3;

bool needsReconnectInPlace(COSAPI_RET status) {
    return statusIn(status,
                    {UNKOWN, COMMUNICATE_FAIL, RECEIVE_DATA_INVALID, DEV_TIMEOUT, DEV_BUSY});
}

// CRYPTO_FAIL is the one status added to the in-place set: a poll that gets it ends its pass, and
// verify_thread then reconnects with force.
bool needsFullReconnect(COSAPI_RET status) {
    return statusIn(status, {UNKOWN, COMMUNICATE_FAIL, RECEIVE_DATA_INVALID, CRYPTO_FAIL,
                             DEV_TIMEOUT, DEV_BUSY});
}

bool matchGoesOn(COSAPI_RET status) {
    return statusIn(status, {DEV_WAITING, DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER,
                             DEV_FP_NO_FINGER_FEATURE, DEV_FP_BAD_IMAGE, DEV_FP_WAIT_FINGEROFF});
}

// The poll carries on after all four of these, so one that ends a verification comes from
// elsewhere, such as a cached POA result. verify_thread then sends no closing signal for it.
bool isTouchVerdict(COSAPI_RET status) {
    return statusIn(status, {DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_NO_FINGER_FEATURE,
                             DEV_FP_BAD_IMAGE});
}

}  // namespace

void FingerThread::store_result(FingerWorkerHost& service, COSAPI_RET status) {
    if (service.poa().m_poa_supported) {
        service.poa().store_poa_res(static_cast<int>(status));
    }
}

// Returns OK once the module is connected and the match was sent again, DEV_OP_CANCEL when a stop
// ended the attempts, or else the last connect failure.
COSAPI_RET FingerThread::reconnect_in_place(FingerWorkerHost& service,
                                            VerifyMessageArray& message) {
    COSAPI_RET status = COMMUNICATE_FAIL;
    for (unsigned k = 0; k < kReconnects && status != DEV_OP_CANCEL; ++k) {
        TR_LOG("communicate failed, retryCount=%zd", static_cast<ssize_t>(k));
        status = service.connect(false);
        if (status == OK) {
            // Whatever the module may still be running is aborted before the same match message is
            // sent again.
            service.library().abortFP(service.moduleHandle(), service.moduleOptions());
            service.startMatch(message.get());
            return OK;
        }
    }
    return status;
}

COSAPI_RET FingerThread::verify_match(FingerWorkerHost& service, const FPRecordArray& records,
                                      unsigned long count, const VerifyResultArray& results,
                                      unsigned long resultCount) {
    TR_LOG("*********** verify success ***********");
    const _COSAPI_FPRecord* matched = nullptr;
    // In list mode prepare_match gave the module this user's records to match against, so the
    // first result is taken without comparing it.
    if (service.selectedFeatures().verify_with_list) {
        matched = resultCount != 0 ? &results[0].record : nullptr;
    }
    // Without a list, each result is compared with the user's records until one is identical. In
    // list mode with no results this loop has nothing to run over, so the answer is still no
    // match.
    for (unsigned long i = 0; matched == nullptr && i < resultCount; ++i) {
        for (unsigned long j = 0; j < count; ++j) {
            const COSAPI_RET same = service.isFPRecordsIdentical(&results[i].record, &records[j]);
            TR_LOG("isFPRecordsIdentical 0x%x", same);
            if (same == OK) {
                matched = &results[i].record;
                break;
            }
        }
    }
    if (matched == nullptr) {
        // The module matched a finger that is not one of this user's.
        store_result(service, DEV_FP_COMMON_ERROR);
        return DEV_FP_COMMON_ERROR;
    }
    service.print_fp_list_ex(matched, 1);
    store_result(service, OK);
    return OK;
}

COSAPI_RET FingerThread::verify_poll(FingerWorkerHost& service, VerifyMessageArray& message,
                                     VerifyResultArray& results, unsigned long& resultCount,
                                     VerifyPass& pass) {
    DeviceLibrary& device = service.library();
    COSAPI_RET previous = OK;
    // Allows one immediate second read when a match first answers waiting, with no requests served
    // in between. It is set again whenever the match is restarted.
    bool secondPoll = true;
    for (;;) {
        bool goOn = true;
        const unsigned request = service.loop_condition(goOn);
        if (!goOn) {
            return request;
        }
        // The count goes in as the room in the array and comes back as the number found, so it
        // must be set again before every read.
        resultCount = results.size();
        COSAPI_RET status = device.getVerifyFPState(service.moduleHandle(), service.moduleOptions(),
                                                    results.get(), &resultCount);
        if (secondPoll && status == DEV_WAITING) {
            TR_LOG(
                "COSAPI_GetVerifyFPState got waiting for the first time, so we call "
                "COSAPI_GetVerifyFPState again");
            secondPoll = false;
            resultCount = results.size();
            status = device.getVerifyFPState(service.moduleHandle(), service.moduleOptions(),
                                             results.get(), &resultCount);
            // This is the only place that stores a touch verdict. An OK stored here is replaced by
            // verify_match once it has compared the records.
            if (status != DEV_WAITING) {
                store_result(service, status);
            }
        }
        // Keeps the module's count within the array, since verify_match indexes results by it.
        resultCount = boundedCount(resultCount, results.size());
        // Repeated waiting answers are passed over, but any other status is handled each time it
        // is read: two bad images in a row give two retry signals and two restarts.
        if (!statusIn(status, {DEV_WAITING, DEV_FP_WAIT_FINGEROFF}) || status != previous) {
            previous = status;
            TR_LOG("COSAPI_GetVerifyFPState 0x%x", status);
            if (statusIn(status, {DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE})) {
                secondPoll = true;
                emit_verify_status(&service, static_cast<int>(status));
                service.startMatch(message.get());
            }
        }
        if (needsReconnectInPlace(status)) {
            const COSAPI_RET reconnected = reconnect_in_place(service, message);
            if (reconnected == OK) {
                secondPoll = true;
                continue;
            }
            // Stopped or claimed while reconnecting: as between two polls.
            if (reconnected == DEV_OP_CANCEL) {
                return reconnected;
            }
            // The poll's own status is kept, not that of the failed reconnect: a DEV_TIMEOUT
            // followed by three COMMUNICATE_FAIL is still reported as DEV_TIMEOUT. retriesSpent
            // keeps verify_thread from adding its own reconnects on top.
            store_result(service, status);
            pass.retriesSpent = true;
            return status;
        }
        if (matchGoesOn(status)) {
            continue;
        }
        // OK is not final yet, so storing it is left to verify_match.
        if (status != OK) {
            store_result(service, status);
        }
        return status;
    }
}

COSAPI_RET FingerThread::verify_pass(FingerWorkerSteps& steps, VerifyPass& pass) {
    FingerWorkerHost& service = steps.host();
    // Checked before the claim, so claimChecked can still be false here and verify_thread then
    // sends no abort. The status leads to a forced reconnect and another pass.
    if (!service.connected()) {
        return COMMUNICATE_FAIL;
    }
    if (!service.claimed()) {
        return DEV_OP_CANCEL;
    }
    pass.claimChecked = true;
    const _tr_features& features = service.selectedFeatures();
    FingerPOA& poa = service.poa();
    int cached = 0;
    // A result stored recently enough answers this verification without any module command;
    // otherwise it is cleared before a new match.
    if (poa.m_poa_supported &&
        poa.get_res_when_verify_again(
            static_cast<unsigned long>(features.fast_launch_poa_next_verify_time_gap), cached)) {
        return static_cast<COSAPI_RET>(cached);
    }
    poa.clear();
    FPRecordArray records;
    COSAPI_RET status = records.create(kWorkerListSize);
    TR_LOG("COSAPI_NewFPRecord return %s", TR_Util_GetCOSAPIRetString(status));
    size_t valid = records.size();
    if (status == OK) {
        status = service.getValidRecords(records.get(), &valid, nullptr);
        valid = boundedCount(valid, records.size());
        TR_LOG("getValidRecords return %s, fpCount = %zd", TR_Util_GetCOSAPIRetString(status),
               static_cast<ssize_t>(valid));
    }
    const unsigned long count = valid;
    // A user without records ends here, before any match command is sent, and the client gets
    // DeviceVerifyError.
    if (status == OK && count == 0) {
        status = DEV_DATA_NOT_FOUND;
    }
    // In list mode the message points into records, and the poll sends it again on a restart, so
    // both must stay in place until verify_poll returns.
    VerifyMessageArray message;
    VerifyResultArray results;
    if (status == OK) {
        status = steps.prepare_match(records, count, message, results);
    }
    if (status != OK) {
        return status;
    }
    bool goOn = true;
    unsigned request = service.loop_condition(goOn);
    if (!goOn) {
        return request;
    }
    service.library().abortFP(service.moduleHandle(), service.moduleOptions());
    // Requests are served again after the abort, so that a stop arriving meanwhile ends the pass
    // before a match is started.
    request = service.loop_condition(goOn);
    if (!goOn) {
        return request;
    }
    status = service.startMatch(message.get());
    TR_LOG("COSAPI_VerifyFP return %s", TR_Util_GetCOSAPIRetString(status));
    if (status != OK) {
        return status;
    }
    TR_LOG("please put your finger on...");
    unsigned long resultCount = 0;
    status = verify_poll(service, message, results, resultCount, pass);
    if (status == OK) {
        return verify_match(service, records, count, results, resultCount);
    }
    return status;
}

COSAPI_RET FingerThread::verify_reconnect(FingerWorkerHost& service, COSAPI_RET status,
                                          unsigned& reconnects) {
    // Counted over the whole verification, so that passes that keep failing after
    // successful reconnects still come to an end.
    while (reconnects < kReconnects) {
        TR_LOG("retryCount = %zd, need reconnected, %s", static_cast<ssize_t>(reconnects),
               TR_Util_GetCOSAPIRetString(status));
        ++reconnects;
        status = service.connect(true);
        if (status == OK || status == DEV_OP_CANCEL) {
            return status;
        }
        TR_LOG_ERROR("reconnected failed, %s", TR_Util_GetCOSAPIRetString(status));
    }
    return status;
}

int FingerThread::verify_thread(FingerWorkerHost* service) {
    TR_LOG("enter function %s", __func__);
    COSAPI_RET status = ARGUMENTBAD;
    if (service != nullptr) {
        // The locks come first: a reconnect below must not meet another thread's.
        service->lockOperations();
        FingerWorkerSteps steps = steps_on(*service);
        // The ticket reveals a stop that was requested while this thread was still waiting for the
        // locks.
        status = steps.first_condition(m_ticket);
        unsigned reconnects = 0;
        VerifyPass pass;
        while (status == OK) {
            status = verify_pass(steps, pass);
            const bool matched = status == OK;
            // Ends a match that may still be running on the module. It is skipped while the system
            // sleeps, when the module gets no command, and before a pass has found the module
            // connected and claimed.
            if (!matched && !service->sleeping() && pass.claimChecked) {
                service->library().abortFP(service->moduleHandle(), service->moduleOptions());
            }
            if (matched || pass.retriesSpent || !needsFullReconnect(status)) {
                break;
            }
            status = verify_reconnect(*service, status, reconnects);
            if (status != OK) {
                break;
            }
        }
    }
    // A null service arrives here with ARGUMENTBAD, and emit_verify_status ignores it.
    if (!isTouchVerdict(status)) {
        emit_verify_status(service, static_cast<int>(status));
        if (service != nullptr) {
            service->poa().clear_when_not_valid();
        }
    }
    // The locks are released only after the closing signal, so a worker waiting for them cannot
    // report ahead of this one.
    if (service != nullptr) {
        service->unlockOperations();
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return static_cast<int>(status);
}
