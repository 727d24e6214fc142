#ifndef COSAPI_KEYS_KEYRECORDS_H
#define COSAPI_KEYS_KEYRECORDS_H

#include "COSAPI/api/FPAPI.h"

// A deletion names its slot as the slot plus one in a byte, where 0 names every
// finger: higher slots cannot be deleted one by one.
constexpr unsigned long kHighestDeletableSlot = 254;

// The member check's result, else ARGUMENTBAD without a count to answer in.
inline COSAPI_RET countCheck(COSAPI_RET members, const unsigned long* count) {
    if (members != cosret::OK) {
        return members;
    }
    return count == nullptr ? cosret::ARGUMENTBAD : cosret::OK;
}

// The size-query and capacity rules of an array the caller hands in to be filled with
// `n` entries: with no array the count is the answer; with too little room the needed
// count and BUFFER_TOO_SMALL. Otherwise `fill(i)` fills entry i, the first failure
// ends it, and the count becomes `n`.
template <class Fill>
COSAPI_RET handOutRecords(unsigned long n, const void* array, unsigned long* count, Fill fill) {
    if (array == nullptr || *count < n) {
        *count = n;
        return array == nullptr ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    for (unsigned long i = 0; i < n; ++i) {
        COSAPI_RET ret = fill(i);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    *count = n;
    return cosret::OK;
}

// The record names slot `index`; the buffer it owned is freed, not lost.
COSAPI_RET setIndexRecord(_COSAPI_FPRecord* record, unsigned long index);

// A key's fingers as listed when an enrolment starts (before) and when the key reports
// it complete (after): the key does not say which slot it took, so the new finger is
// the difference.
class EnrolLists {
  public:
    static constexpr unsigned long kCapacity = 128;

    EnrolLists();
    ~EnrolLists();
    EnrolLists(const EnrolLists&) = delete;
    EnrolLists& operator=(const EnrolLists&) = delete;

    // Both lists could be made.
    bool ready() const { return m_before != nullptr && m_after != nullptr; }

    // Fills one list with `list(records, count)`, the capacity in the count; a failed
    // listing leaves that list empty.
    template <class List>
    COSAPI_RET take(bool after, List list) {
        unsigned long& count = after ? m_afterCount : m_beforeCount;
        count = kCapacity;
        COSAPI_RET ret = list(after ? m_after : m_before, &count);
        if (ret != cosret::OK) {
            // The count may hold the needed number, beyond the list.
            count = 0;
        }
        return ret;
    }
    // The after-list's records that are in no record of the before-list; at most one is
    // copied to `out`, more than one new is BUFFER_TOO_SMALL.
    COSAPI_RET findNew(_COSAPI_FPRecord* out) const;

  private:
    _COSAPI_FPRecord* m_before = nullptr;
    unsigned long m_beforeCount = 0;
    _COSAPI_FPRecord* m_after = nullptr;
    unsigned long m_afterCount = 0;
};

#endif
