#ifndef COSAPI_COSAPI_RECORDARRAYS_H
#define COSAPI_COSAPI_RECORDARRAYS_H

#include "COSAPI/COSAPI_Records.h"

// An array made by one of the library's New functions and freed by its Delete
// function when the holder goes.
template <typename T, COSAPI_RET (*New)(unsigned long, T**), void (*Delete)(T*, unsigned long)>
class LibraryArray {
  public:
    LibraryArray() = default;
    ~LibraryArray() { reset(); }
    LibraryArray(const LibraryArray&) = delete;
    LibraryArray& operator=(const LibraryArray&) = delete;

    COSAPI_RET create(unsigned long count) {
        reset();
        const COSAPI_RET status = New(count, &m_items);
        m_count = status == 0 ? count : 0;
        if (status != 0) {
            m_items = nullptr;
        }
        return status;
    }
    void reset() {
        if (m_items != nullptr) {
            Delete(m_items, m_count);
        }
        m_items = nullptr;
        m_count = 0;
    }
    T* get() const { return m_items; }
    unsigned long size() const { return m_count; }
    T& operator[](unsigned long i) const { return m_items[i]; }

  private:
    T* m_items = nullptr;
    unsigned long m_count = 0;
};

using FPRecordArray = LibraryArray<_COSAPI_FPRecord, COSAPI_NewFPRecord, COSAPI_DeleteFPRecord>;
using EnrollMessageArray =
    LibraryArray<_COSAPI_EnrollFPMessage, COSAPI_NewEnrollFPMessage, COSAPI_DeleteEnrollFPMessage>;
using VerifyMessageArray =
    LibraryArray<_COSAPI_VerifyFPMessage, COSAPI_NewVerifyFPMessage, COSAPI_DeleteVerifyFPMessage>;
using VerifyResultArray =
    LibraryArray<_COSAPI_VerifyFPResult, COSAPI_NewVerifyFPResult, COSAPI_DeleteVerifyFPResult>;

// A count the library handed back, never past the list it was given.
inline unsigned long boundedCount(unsigned long count, unsigned long capacity) {
    return count < capacity ? count : capacity;
}

#endif
