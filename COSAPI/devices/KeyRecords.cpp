/*
 * Rewrites a record as a slot index and owns the two record arrays of an enrolment, from
 * construction to destruction.
 */
#include "COSAPI/devices/KeyRecords.h"

COSAPI_RET setIndexRecord(_COSAPI_FPRecord* record, unsigned long index) {
    COSAPI_FreeFPRecord(record);
    return COSAPI_InitFPRecord_Index(record, index);
}

EnrolLists::EnrolLists() {
    COSAPI_NewFPRecord(kCapacity, &m_before);
    COSAPI_NewFPRecord(kCapacity, &m_after);
}

EnrolLists::~EnrolLists() {
    COSAPI_DeleteFPRecord(m_before, kCapacity);
    COSAPI_DeleteFPRecord(m_after, kCapacity);
}

COSAPI_RET EnrolLists::findNew(_COSAPI_FPRecord* out) const {
    // Room for one record, as an enrolment adds one finger.
    unsigned long one = 1;
    return FPAPI::findDiff(m_after, m_afterCount, m_before, m_beforeCount, out, &one);
}
