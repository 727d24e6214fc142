#include "COSAPI/management/DevAPI_SerialMOHFPModulePure.h"

namespace {

// The caller's context throughout; the commands are sent again after a lost or damaged
// reply, but for the product id and the version text.
SerialCommandForms hostForms() {
    constexpr bool kResends = true;
    return {{0, kResends}, {{0xA7, {0, false}}, {0xA9, {0, false}}, {0xA5, {800, kResends}}}};
}

}  // namespace

DevAPI_SerialMOHFPModulePure::DevAPI_SerialMOHFPModulePure(BaseAPIEx_SerialFPModule* baseAPI)
    : SerialModulePure(baseAPI, hostRules(0, 16, 15), hostForms()) {}
