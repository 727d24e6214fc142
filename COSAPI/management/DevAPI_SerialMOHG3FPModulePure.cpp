/*
 * Configures the common serial module class for the G3 with its enrolment counts and a short
 * timeout for three information commands.
 */
#include "COSAPI/management/DevAPI_SerialMOHG3FPModulePure.h"

namespace {

// The information commands wait 300 ms at most; the others as the caller says.
SerialCommandForms g3Forms() {
    constexpr SerialCommandForm kInformation{300, false};
    // The empty first entry is the default form, used for commands not in the list.
    return {{}, {{0xA1, kInformation}, {0xA7, kInformation}, {0xA9, kInformation}}};
}

}  // namespace

DevAPI_SerialMOHG3FPModulePure::DevAPI_SerialMOHG3FPModulePure(BaseAPIEx_SerialFPModule* baseAPI,
                                                               unsigned long minEnrollCount,
                                                               unsigned long maxEnrollCount)
    : SerialModuleDevAPI(baseAPI,
                         hostRules(0x169818, static_cast<uint32_t>(maxEnrollCount),
                                   static_cast<uint32_t>(minEnrollCount)),
                         g3Forms(), false),
      m_minEnrollCount(minEnrollCount),
      m_maxEnrollCount(maxEnrollCount) {}
