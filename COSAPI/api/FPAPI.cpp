/*
 * Compares fingerprint records in host memory and lists those of one array that are missing from
 * another. findDiff asks presentIn about each record, and presentIn relies on
 * isFPRecordsIdentical, so one definition of equality serves all three.
 */
#include "COSAPI/api/FPAPI.h"

#include <cstring>

namespace {

// A linear search in which only OK counts as a match: a comparison that ends in ARGUMENTBAD, for
// example because the types differ, is treated as "not this one" and the search goes on.
bool presentIn(const _COSAPI_FPRecord* record, const _COSAPI_FPRecord* list, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        if (FPAPI::isFPRecordsIdentical(record, &list[i]) == cosret::OK) {
            return true;
        }
    }
    return false;
}

}  // namespace

COSAPI_RET FPAPI::isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) {
    if (a == nullptr || b == nullptr || a->type != b->type) {
        return cosret::ARGUMENTBAD;
    }
    if (a->type == COSAPI_FPRECORD_INDEX) {
        return a->index == b->index ? cosret::OK : cosret::DEV_FP_COMMON_ERROR;
    }
    if (a->type != COSAPI_FPRECORD_DATA) {
        return cosret::ARGUMENTBAD;
    }
    // Equal lengths are established first, because memcmp below reads a->length bytes from both
    // buffers.
    if (a->length != b->length) {
        return cosret::DEV_FP_COMMON_ERROR;
    }
    // Two empty records are equal even when their data pointers are null, so this test has to
    // precede the null check.
    if (a->length == 0) {
        return cosret::OK;
    }
    if (a->data == nullptr || b->data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return std::memcmp(a->data, b->data, a->length) == 0 ? cosret::OK : cosret::DEV_FP_COMMON_ERROR;
}

COSAPI_RET FPAPI::findDiff(const _COSAPI_FPRecord* a, unsigned long aCount,
                           const _COSAPI_FPRecord* b, unsigned long bCount, _COSAPI_FPRecord* out,
                           unsigned long* outCount) {
    // A null `b` is accepted when bCount is 0; every record of `a` then counts as missing.
    if (outCount == nullptr || a == nullptr || (b == nullptr && bCount > 0)) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned long capacity = *outCount;
    unsigned long counted = 0;
    bool overflow = false;
    for (unsigned long i = 0; i < aCount; ++i) {
        if (presentIn(&a[i], b, bCount)) {
            continue;
        }
        if (out != nullptr) {
            if (counted < capacity) {
                // Records are packed by `counted`, not by `i`, so the output has no gaps where a
                // matching record was skipped.
                COSAPI_RET ret = COSAPI_CopyFPRecord(&out[counted], &a[i]);
                if (ret != cosret::OK) {
                    return ret;
                }
            } else {
                overflow = true;
            }
        }
        // Counting goes on past the capacity so that the caller learns the full size needed. With
        // capacity 1 and two missing records, out[0] is filled, *outCount becomes 2 and the result
        // is BUFFER_TOO_SMALL.
        ++counted;
    }
    *outCount = counted;
    return overflow ? cosret::BUFFER_TOO_SMALL : cosret::OK;
}
