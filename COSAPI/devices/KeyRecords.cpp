#include "COSAPI/devices/KeyRecords.h"

COSAPI_RET roomFor(unsigned long n, const void* array, unsigned long* count, bool* fill) {
    *fill = false;
    if (array == nullptr) {
        *count = n;
        return cosret::OK;
    }
    if (*count < n) {
        *count = n;
        return cosret::BUFFER_TOO_SMALL;
    }
    *fill = true;
    return cosret::OK;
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
    unsigned long one = 1;
    return FPAPI::findDiff(m_after, m_afterCount, m_before, m_beforeCount, out, &one);
}
