/*
 * Lets the operator enrol or verify a finger, and provides the polling loops that the production
 * cycle uses too. Each test allocates its message, opens the module and prepares its records
 * before it starts the operation. It then aborts whatever may still be running, starts its own
 * operation and polls until the status is final. Feature flags read at opening decide whether a
 * slot is asked for, whether the stored list is sent along and whether the new record is shown.
 */
#include <algorithm>
#include <climits>
#include <cstdio>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// Enrolment and verification: both start the operation and then poll the module until it
// reports a final status, printing each change of status once.
namespace trftools {

namespace {

constexpr long long kMinEnrollTouches = 5;
constexpr unsigned long kResultCapacity = 256;
constexpr size_t kPromptSize = 64;

// These two statuses keep the verification loop running; any other one, including an error of the
// query itself, ends it.
bool verifyGoesOn(COSAPI_RET status) {
    return status == cosret::DEV_WAITING || status == cosret::DEV_FP_WAIT_FINGEROFF;
}

// Asks for a number until one from `minimum` to `maximum` is typed.
COSAPI_RET askNumber(const char* text, long long minimum, long long maximum, long long* value) {
    const auto ask = [text] { console::prompt("%s", text); };
    ask();
    // The reader calls `ask` again to repeat the question, and the only failure passed on is the
    // end of input.
    return console::readNumberUntil(minimum, maximum, value, ask) ? cosret::OK : kInputEnded;
}

// The slot and the touch count of the enrolment, from the operator. A negative count
// is refused like any other below the minimum.
COSAPI_RET askEnrollTarget(void* handle, _COSAPI_EnrollFPMessage* message) {
    _COSAPI_DevInfo info{};
    // Both limits of the slot range come from one query, before the operator is asked anything.
    COSAPI_RET ret = COSAPI_GetDeviceInfo(handle, nullptr,
                                          devinfo::FP_INDEX_END | devinfo::FP_START_INDEX, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    const auto first = static_cast<long long>(info.dwFPStartIndex);
    // Treated as one past the last slot. A start of 0 and an end of 50 give the prompt (0 - 49),
    // and 50 itself is refused.
    const auto slots = static_cast<long long>(info.dwFPIndexEnd);
    char text[kPromptSize];
    std::snprintf(text, sizeof(text), "Please input fingerID (%d - %d): ", static_cast<int>(first),
                  static_cast<int>(slots - 1));
    long long value = 0;
    ret = askNumber(text, first, slots - 1, &value);
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_InitFPRecord_Index(&message->target, static_cast<unsigned long>(value));
    std::snprintf(text, sizeof(text),
                  "Please input enroll count(>= %d): ", static_cast<int>(kMinEnrollTouches));
    // There is no practical upper limit here, so a count too large for the module is left for the
    // enrolment call to judge.
    ret = askNumber(text, kMinEnrollTouches, LLONG_MAX, &value);
    if (ret != cosret::OK) {
        return ret;
    }
    // The value is at least kMinEnrollTouches, so the conversion to unsigned cannot change it.
    message->count = static_cast<uint64_t>(value);
    message->firstFlag = 0;
    message->secondFlag = 0;
    message->thirdFlag = 0;
    return cosret::OK;
}

void printResults(const _COSAPI_VerifyFPResult* results, unsigned long count) {
    std::printf("Verify Result:\n");
    for (unsigned long j = 0; j < count; ++j) {
        std::printf("Result %zd: ", static_cast<size_t>(j));
        print_fp_list(&results[j].record, 1);
        std::printf("Score: %d\n", static_cast<int>(results[j].extraValue));
    }
}

}  // namespace

namespace moh {

COSAPI_RET pollEnrollment(void* handle, _COSAPI_FPRecord* record) {
    // Starting from UNKOWN makes the first real status count as a change and be printed.
    COSAPI_RET last = cosret::UNKOWN;
    for (;;) {
        const COSAPI_RET status = COSAPI_GetEnrollFPState(handle, nullptr, record);
        if (status != last) {
            std::printf("%s\n", getReturnString(status));
            last = status;
        }
        // The loop has no time limit of its own and ends only when a status is no longer in
        // progress.
        if (!cosret::isInProgress(status)) {
            return status;
        }
    }
}

// `*count` is the number of results on return; each poll offers the whole capacity.
COSAPI_RET pollVerification(void* handle, _COSAPI_VerifyFPResult* results, unsigned long capacity,
                            unsigned long* count) {
    COSAPI_RET last = cosret::UNKOWN;
    for (;;) {
        *count = capacity;
        // The call uses `count` both ways, as room offered and as results returned. That is why it
        // is set to the capacity before each poll; otherwise a smaller count from one poll would
        // shrink the room for the next.
        const COSAPI_RET status = COSAPI_GetVerifyFPState(handle, nullptr, results, count);
        // A repeated waiting status is skipped without printing. Waiting, waiting, finger off and
        // then success print three lines, not four.
        if (verifyGoesOn(status) && status == last) {
            continue;
        }
        std::printf("%s\n", getReturnString(status));
        if (!verifyGoesOn(status)) {
            *count = std::min(*count, capacity);
            return status;
        }
        last = status;
    }
}

}  // namespace moh

COSAPI_RET test_moh_enroll(const _COSAPI_COSTYPE* types, uint64_t count) {
    EnrollMessageArray message;
    COSAPI_RET ret = message.create(1);
    moh::ModuleFingers module;
    if (ret == cosret::OK) {
        ret = module.open(types, count);
    }
    FPRecordArray record;
    if (ret == cosret::OK) {
        ret = record.create(1);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The type must be in place before polling, since the same record is handed to each status
    // query.
    if (module.recordAsData()) {
        record[0].type = COSAPI_FPRECORD_DATA;
    }
    if (module.features.inputEnrollIndex != 0) {
        ret = askEnrollTarget(module.handle(), message.get());
        if (ret != cosret::OK) {
            return ret;
        }
    }
    // Ends an operation that an earlier run may have left active. Its status is ignored, because
    // having nothing to abort is no reason to give up the enrolment.
    COSAPI_AbortFP(module.handle(), nullptr);
    ret = COSAPI_EnrollFP(module.handle(), nullptr, message.get());
    if (ret == cosret::OK) {
        ret = moh::pollEnrollment(module.handle(), record.get());
    }
    if (ret == cosret::OK && module.features.showEnrolledRecord != 0) {
        print_fp_list(record.get(), 1);
    }
    return ret;
}

COSAPI_RET test_moh_verify(const _COSAPI_COSTYPE* types, uint64_t count) {
    VerifyMessageArray message;
    COSAPI_RET ret = message.create(1);
    moh::ModuleFingers module;
    if (ret == cosret::OK) {
        ret = module.open(types, count);
    }
    VerifyResultArray results;
    if (ret == cosret::OK) {
        ret = results.create(kResultCapacity);
    }
    // Prepares all result entries, not just the first, because one verification may return several
    // matches.
    for (unsigned long i = 0; ret == cosret::OK && module.recordAsData() && i < results.size();
         ++i) {
        results[i].record.type = COSAPI_FPRECORD_DATA;
    }
    if (ret == cosret::OK) {
        // The list is fetched even when the module does not need it in the message, so a failure
        // to list the fingers also stops the verification.
        ret = module.fetch();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    if (module.features.verifyWithList != 0) {
        message[0].mode = COSAPI_VERIFY_LIST;
        // The message only points at the records, so `module` has to outlive the verification and
        // must not fetch again in the meantime.
        message[0].list = module.records.get();
        message[0].count = module.count;
    }
    COSAPI_AbortFP(module.handle(), nullptr);
    ret = COSAPI_VerifyFP(module.handle(), nullptr, message.get());
    // Stays 0 unless polling takes place, and is read only after a successful final status.
    unsigned long found = 0;
    if (ret == cosret::OK) {
        ret = moh::pollVerification(module.handle(), results.get(), results.size(), &found);
    }
    if (ret == cosret::OK) {
        printResults(results.get(), found);
    }
    return ret;
}

}  // namespace trftools
