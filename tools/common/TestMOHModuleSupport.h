#ifndef TOOLS_COMMON_TESTMOHMODULESUPPORT_H
#define TOOLS_COMMON_TESTMOHMODULESUPPORT_H

#include <cstdint>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_RecordArrays.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"

// What the menu tests share: their module connection and the stored-finger list.
// Every holder releases what it holds on every path out.
namespace trftools::moh {

// A module opened for a test (openFirstOf), closed when the test ends.
using Connection = key::KeyModule;

// A module opened for a test, how it keeps its fingers and, once fetched, the fingers it
// stores (`count` 0, with nothing made, when it holds none).
struct ModuleFingers {
    COSAPI_RET open(const _COSAPI_COSTYPE* types, uint64_t typeCount);
    COSAPI_RET fetch();
    void* handle() const { return module.handle(); }
    bool recordAsData() const { return features.recordAsData != 0; }

    Connection module;
    _FPFeatures features{};
    FPRecordArray records;
    unsigned long count = 0;
};

// Poll a started enrolment or verification until the module reports a final status,
// printing each change of status once; the final status is returned.
COSAPI_RET pollEnrollment(void* handle, _COSAPI_FPRecord* record);
COSAPI_RET pollVerification(void* handle, _COSAPI_VerifyFPResult* results, unsigned long capacity,
                            unsigned long* count);

}  // namespace trftools::moh

#endif
