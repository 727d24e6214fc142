/*
 * Opens a module together with its feature flags, then fetches its finger list in two calls, one
 * for the count and one for the records; open must come first, since fetch uses its handle and
 * flags.
 */
#include "tools/common/TestMOHModuleSupport.h"

#include "tools/common/TestUtil.h"

namespace trftools::moh {

COSAPI_RET ModuleFingers::open(const _COSAPI_COSTYPE* types, uint64_t typeCount) {
    const COSAPI_RET ret = module.openFirstOf(types, typeCount);
    return ret != cosret::OK ? ret : getFPFeature(module.handle(), nullptr, &features);
}

COSAPI_RET ModuleFingers::fetch() {
    count = 0;
    COSAPI_RET ret = COSAPI_GetFPList(handle(), nullptr, nullptr, &count);
    if (ret != cosret::OK || count == 0) {
        return ret;
    }
    ret = records.create(count);
    if (ret != cosret::OK) {
        count = 0;
        return ret;
    }
    // The record type is set before the second call, which receives these records.
    for (unsigned long i = 0; recordAsData() && i < records.size(); ++i) {
        records[i].type = COSAPI_FPRECORD_DATA;
    }
    ret = COSAPI_GetFPList(handle(), nullptr, records.get(), &count);
    // The second call may report a different count, so it is limited to the records allocated.
    count = ret == cosret::OK ? boundedCount(count, records.size()) : 0;
    return ret;
}

}  // namespace trftools::moh
