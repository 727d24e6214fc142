#ifndef SERVICE_FINGERRECORDLIST_H
#define SERVICE_FINGERRECORDLIST_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_Records.h"

// A list of module records made by the library's record functions and released
// with them: the room for a record list fetched from the module, then its records.
class FingerRecordList {
  public:
    explicit FingerRecordList(unsigned long capacity);
    ~FingerRecordList();
    FingerRecordList(const FingerRecordList&) = delete;
    FingerRecordList& operator=(const FingerRecordList&) = delete;

    // HOST_MEMORY when the room could not be had.
    COSAPI_RET status() const { return m_status; }
    // Marks every element with a record type before the module fills the list.
    void preset(int32_t type);

    _COSAPI_FPRecord* records() { return m_records; }
    const _COSAPI_FPRecord* records() const { return m_records; }
    const _COSAPI_FPRecord& operator[](size_t i) const { return m_records[i]; }
    unsigned long capacity() const { return m_capacity; }
    // The number of records; the capacity until the module said otherwise.
    unsigned long m_count;

  private:
    _COSAPI_FPRecord* m_records = nullptr;
    unsigned long m_capacity;
    COSAPI_RET m_status;
};

#endif
