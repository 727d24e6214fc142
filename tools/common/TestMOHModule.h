#ifndef TOOLS_COMMON_TESTMOHMODULE_H
#define TOOLS_COMMON_TESTMOHMODULE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI.h"

// The hand-run tests of the test tool's menu. Each opens one module of the listed COS
// types, does its work, closes the module again and returns a library status.
namespace trftools {

// The COS types the test tool's menu offers.
extern const _COSAPI_COSTYPE g_supported_cos_types[];
extern const size_t g_supported_cos_type_count;

COSAPI_RET test_moh_getdevinfo(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_getfplist(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_enroll(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_verify(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_delete(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_delete_all(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_calibrate(const _COSAPI_COSTYPE* types, uint64_t count);

}  // namespace trftools

#endif
