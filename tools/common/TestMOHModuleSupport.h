#ifndef TOOLS_COMMON_TESTMOHMODULESUPPORT_H
#define TOOLS_COMMON_TESTMOHMODULESUPPORT_H

#include <cstdint>

#include "COSAPI/COSAPI.h"
#include "tools/common/TestUtil.h"

// What the menu tests share: their module connection, the library's arrays, and the
// stored-finger list. Every holder releases what it holds on every path out.
namespace trftools::moh {

class Connection {
  public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    COSAPI_RET open(const _COSAPI_COSTYPE* types, uint64_t count);
    void* handle() const { return m_handle; }

  private:
    void* m_handle = nullptr;
};

template <typename Item, COSAPI_RET (*Create)(unsigned long, Item**),
          void (*Delete)(Item*, unsigned long)>
class LibraryArray {
  public:
    LibraryArray() = default;
    LibraryArray(const LibraryArray&) = delete;
    LibraryArray& operator=(const LibraryArray&) = delete;
    ~LibraryArray() {
        if (m_items != nullptr) {
            Delete(m_items, m_size);
        }
    }

    COSAPI_RET make(unsigned long size) {
        const COSAPI_RET ret = Create(size, &m_items);
        m_size = ret == cosret::OK ? size : 0;
        return ret;
    }
    Item* get() const { return m_items; }
    Item& operator[](unsigned long i) const { return m_items[i]; }
    unsigned long size() const { return m_size; }

  private:
    Item* m_items = nullptr;
    unsigned long m_size = 0;
};

using FPRecords = LibraryArray<_COSAPI_FPRecord, COSAPI_NewFPRecord, COSAPI_DeleteFPRecord>;
using EnrollMessages =
    LibraryArray<_COSAPI_EnrollFPMessage, COSAPI_NewEnrollFPMessage, COSAPI_DeleteEnrollFPMessage>;
using VerifyMessages =
    LibraryArray<_COSAPI_VerifyFPMessage, COSAPI_NewVerifyFPMessage, COSAPI_DeleteVerifyFPMessage>;
using VerifyResults =
    LibraryArray<_COSAPI_VerifyFPResult, COSAPI_NewVerifyFPResult, COSAPI_DeleteVerifyFPResult>;

// A module opened for a test, how it keeps its fingers and, once fetched, the fingers it
// stores (`count` 0, with nothing made, when it holds none).
struct ModuleFingers {
    COSAPI_RET open(const _COSAPI_COSTYPE* types, uint64_t typeCount);
    COSAPI_RET fetch();
    void* handle() const { return module.handle(); }
    bool recordAsData() const { return features.recordAsData != 0; }

    Connection module;
    _FPFeatures features{};
    FPRecords records;
    unsigned long count = 0;
};

// Poll a started enrolment or verification until the module reports a final status,
// printing each change of status once; the final status is returned.
COSAPI_RET pollEnrollment(void* handle, _COSAPI_FPRecord* record);
COSAPI_RET pollVerification(void* handle, _COSAPI_VerifyFPResult* results, unsigned long capacity,
                            unsigned long* count);

}  // namespace trftools::moh

#endif
