/*
 * Holds a library-made record array for one object's lifetime and frees it with the capacity it
 * was made with, whatever m_count has become.
 */
#include "service/FingerRecordList.h"

FingerRecordList::FingerRecordList(unsigned long capacity)
    : m_count(capacity), m_capacity(capacity), m_status(COSAPI_NewFPRecord(capacity, &m_records)) {
    if (m_status != cosret::OK) {
        m_records = nullptr;
        m_count = 0;
    }
}

FingerRecordList::~FingerRecordList() {
    COSAPI_DeleteFPRecord(m_records, m_capacity);
}

void FingerRecordList::preset(int32_t type) {
    for (unsigned long i = 0; i < m_capacity; ++i) {
        m_records[i].type = type;
    }
}
