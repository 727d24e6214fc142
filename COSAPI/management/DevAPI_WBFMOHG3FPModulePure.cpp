/*
 * Builds the host rules from enrolment limits given at run time and offers a to-loader switch with
 * the V2 guard.
 */
#include "COSAPI/management/DevAPI_WBFMOHG3FPModulePure.h"

#include "COSAPI/management/WBFFamilyValues.h"

// hostRules takes the maximum before the minimum, the reverse of this constructor's order. The
// casts keep the low 32 bits, while the members hold the counts as given.
DevAPI_WBFMOHG3FPModulePure::DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey* baseAPI,
                                                         unsigned long minEnrollCount,
                                                         unsigned long maxEnrollCount)
    : WBFHostMatchDevAPI(baseAPI,
                         hostRules(0x369818, static_cast<uint32_t>(maxEnrollCount),
                                   static_cast<uint32_t>(minEnrollCount)),
                         true),
      m_minEnrollCount(minEnrollCount),
      m_maxEnrollCount(maxEnrollCount) {}

COSAPI_RET DevAPI_WBFMOHG3FPModulePure::fpModuleToLoader_v2(void* dev,
                                                            const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuardV2);
}
