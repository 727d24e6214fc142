/*
 * Turns the status codes of enrolment and verification workers into the EnrollStatus and
 * VerifyStatus signals, each with a code and a small JSON message or an empty one. Workers come in
 * through the emit functions, which take the user id from the host and drop what must not be sent;
 * the send functions then look up the code, log it and emit. report_unclaimed has only an id, so
 * it calls the send functions directly. A status without an entry of its own becomes the general
 * failure at the end of its lookup.
 */
#include "service/FingerThread.h"

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "COSAPI/COSAPI_Ret.h"

namespace {

constexpr size_t kMessageSize = 1024;

// How one status reads as an EnrollStatus or VerifyStatus signal: its code, the
// subcode of its message (none when negative) and its log word.
struct StatusSignal {
    int code;
    int subcode;
    const char* word;
};

// Success and DEV_FP_GOOD_FINGER must not get here: send_enroll_status handles both first, and
// this lookup would turn them into DeviceEnrollFailed. DEV_TIMEOUT has no entry, so it reads as
// {1, 1}.
StatusSignal enrollSignal(COSAPI_RET status) {
    using namespace cosret;
    if (status == DEV_FP_WAIT_FINGEROFF) {
        return {3, 7, "DeviceEnrollRetry"};
    }
    if (statusIn(status, {DEV_FP_SIMILAR, DEV_FP_REDUNDANT})) {
        return {3, 3, "DeviceEnrollRetry"};
    }
    if (statusIn(status, {DEV_FP_NO_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE,
                          DEV_FP_NOT_FULL_FINGER_ACCEPT})) {
        return {3, 2, "DeviceEnrollRetry"};
    }
    if (status == COMMUNICATE_FAIL) {
        return {4, -1, "DeviceEnrollDisconnected"};
    }
    if (status == DEV_OP_CANCEL) {
        return {1, 3, "DeviceEnrollFailed"};
    }
    if (status == FILE_EXISTS) {
        return {1, 2, "DeviceEnrollFailed"};
    }
    if (status == DEV_STORAGE_FULL) {
        return {1, 4, "DeviceEnrollFailed"};
    }
    return {1, 1, "DeviceEnrollFailed"};
}

// DEV_OP_CANCEL has no entry and would read as DeviceVerifyError, which is why emit_verify_status
// filters it out beforehand.
StatusSignal verifySignal(COSAPI_RET status) {
    using namespace cosret;
    if (status == OK) {
        return {0, -1, "DeviceVerifyMatch"};
    }
    if (status == DEV_FP_COMMON_ERROR) {
        return {1, -1, "DeviceVerifyNotMatch"};
    }
    if (status == DEV_FP_NO_FINGER) {
        return {3, 5, "DeviceVerifyRetry"};
    }
    if (statusIn(status, {DEV_FP_NOT_FULL_FINGER, DEV_FP_NO_FINGER_FEATURE})) {
        return {3, 2, "DeviceVerifyRetry"};
    }
    if (status == DEV_FP_BAD_IMAGE) {
        return {3, 4, "DeviceVerifyRetry"};
    }
    if (status == COMMUNICATE_FAIL) {
        return {4, -1, "DeviceVerifyDisconnected"};
    }
    return {2, 1, "DeviceVerifyError"};
}

QString subcodeMessage(int subcode) {
    char text[kMessageSize] = {0};
    // A negative subcode leaves the buffer empty and so gives an empty message; 7 gives
    // {"subcode": 7}.
    if (subcode >= 0) {
        std::snprintf(text, sizeof(text), "{\"subcode\": %d}", subcode);
    }
    return QString::fromUtf8(text);
}

QString progressMessage(uint64_t progress) {
    char text[kMessageSize] = {0};
    std::snprintf(text, sizeof(text), "{\"progress\": %zd}", static_cast<ssize_t>(progress));
    return QString::fromUtf8(text);
}

void logSignal(const StatusSignal& signal, const QString& message) {
    // Only the match is logged with its (empty) message among the empty ones.
    const bool withMessage = signal.code == 0 && std::string(signal.word) == "DeviceVerifyMatch";
    if (message.isEmpty() && !withMessage) {
        TR_LOG("%s", signal.word);
    } else {
        TR_LOG("%s: %s", signal.word, message.toUtf8().constData());
    }
}

}  // namespace

// The callback keeps references to this thread object and to the host, so the returned steps must
// not outlive either.
FingerWorkerSteps FingerThread::steps_on(FingerWorkerHost& service) {
    return FingerWorkerSteps(service, [this, &service](uint64_t progress, int status) {
        emit_enroll_status(&service, progress, status);
    });
}

void FingerThread::emit_enroll_status(FingerWorkerHost* service, uint64_t progress, int status) {
    if (service != nullptr) {
        send_enroll_status(service->userId(), progress, status);
    }
}

void FingerThread::send_enroll_status(const QString& id, uint64_t progress, int status) {
    // Success makes two signals, a last stage at 100 and then the completion. The stages before it
    // cannot reach 100, because their progress is divided by the touches plus one: with 5 touches
    // the fifth gives 5 / 6, sent as 83.
    if (status == 0) {
        const QString stage = progressMessage(100);
        logSignal({2, -1, "DeviceEnrollStagePassed"}, stage);
        emit EnrollStatus(id, 2, stage);
        logSignal({0, -1, "DeviceEnrollComplete"}, QString());
        emit EnrollStatus(id, 0, QString());
        return;
    }
    // Only this touch is sent with its progress. DEV_FP_SIMILAR also advances the worker's
    // counter, but goes out as a retry with subcode 3.
    if (static_cast<COSAPI_RET>(status) == cosret::DEV_FP_GOOD_FINGER) {
        const QString stage = progressMessage(progress);
        logSignal({2, -1, "DeviceEnrollStagePassed"}, stage);
        emit EnrollStatus(id, 2, stage);
        return;
    }
    const StatusSignal signal = enrollSignal(static_cast<COSAPI_RET>(status));
    const QString message = subcodeMessage(signal.subcode);
    logSignal(signal, message);
    emit EnrollStatus(id, signal.code, message);
}

void FingerThread::emit_verify_status(FingerWorkerHost* service, int status) {
    if (service == nullptr) {
        return;
    }
    if (static_cast<COSAPI_RET>(status) == cosret::DEV_OP_CANCEL) {
        TR_LOG("Verify Cancelled, not emit anything");
        return;
    }
    send_verify_status(service->userId(), status);
}

void FingerThread::send_verify_status(const QString& id, int status) {
    const StatusSignal signal = verifySignal(static_cast<COSAPI_RET>(status));
    const QString message = subcodeMessage(signal.subcode);
    logSignal(signal, message);
    emit VerifyStatus(id, signal.code, message);
}

// An enrolment gives its worker's status for the state, the cancel. A verification gives a
// cancel no signal, as a stop asks; not claimed, it gives the error of a state refused.
void FingerThread::report_unclaimed(const QString& id) {
    // The cancel reaches the client as code 1 with subcode 3, the refused state as code 2 with
    // subcode 1. Any other mode sends nothing.
    if (m_mode == 1) {
        send_enroll_status(id, 0, static_cast<int>(cosret::DEV_OP_CANCEL));
    } else if (m_mode == 2) {
        send_verify_status(id, static_cast<int>(cosret::DEV_STATE_INVALID));
    }
}
