/*
 * Wraps the COSAPI calls that create, free and compare fingerprint data, so that callers get plain
 * pointers from the new functions. An array goes back to the free function of its own type with
 * the count it was created with.
 */
#include "COSAPI/api/FPAPI.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

// Record is deduced from the create function passed in. The library's error code is dropped here,
// so null is the sign of failure.
template <typename Record>
Record* newArray(size_t count, COSAPI_RET (*create)(unsigned long, Record**)) {
    Record* array = nullptr;
    return create(count, &array) == cosret::OK ? array : nullptr;
}

}  // namespace

// The library's arrays: one allocation, every element initialised, freed element by element.
_COSAPI_FPRecord* newFPRecords(size_t count) {
    return newArray(count, COSAPI_NewFPRecord);
}

void freeFPRecords(_COSAPI_FPRecord* records, size_t count) {
    COSAPI_DeleteFPRecord(records, count);
}

_COSAPI_EnrollFPMessage* newEnrollFPMessage(size_t count) {
    return newArray(count, COSAPI_NewEnrollFPMessage);
}

void freeEnrollFPMessage(_COSAPI_EnrollFPMessage* messages, size_t count) {
    COSAPI_DeleteEnrollFPMessage(messages, count);
}

_COSAPI_VerifyFPResult* newVerifyFPResult(size_t count) {
    return newArray(count, COSAPI_NewVerifyFPResult);
}

void freeVerifyFPResult(_COSAPI_VerifyFPResult* results, size_t count) {
    COSAPI_DeleteVerifyFPResult(results, count);
}

COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) {
    const COSAPI_RET ret = FPAPI::isFPRecordsIdentical(a, b);
    // Just this one code is translated; the others pass through unchanged.
    return ret == cosret::DEV_FP_COMMON_ERROR ? cosret::IN_DATA_INVALID : ret;
}

COSAPI_RET findDiff(const _COSAPI_FPRecord* a, size_t aCount, const _COSAPI_FPRecord* b,
                    size_t bCount, _COSAPI_FPRecord* out, size_t* count) {
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The library wants a pointer to unsigned long, which need not be the same type as size_t.
    // Other errors leave the caller's count as it was.
    unsigned long found = *count;
    const COSAPI_RET ret = FPAPI::findDiff(a, aCount, b, bCount, out, &found);
    if (ret == cosret::OK || ret == cosret::BUFFER_TOO_SMALL) {
        *count = found;
    }
    return ret;
}

}  // namespace trftools
