#include "COSAPI/management/DevAPI_SerialMOCFPModulePure.h"

namespace {

WBFDevInfoRules chipRules() {
    WBFDevInfoRules rules;
    rules.ownTimeout = false;
    return rules;
}

// Most commands wait for their answer a time of their own and are sent again after a
// lost or damaged reply.
SerialCommandForms chipForms() {
    constexpr bool kResends = true;
    return {{0, kResends},
            {{0xA1, {300, kResends}},
             {0xB7, {300, kResends}},
             {0xA7, {300, false}},
             {0xA9, {300, false}},
             {0xB1, {300, kResends}},
             {0xB5, {800, kResends}},
             {0xB0, {800, kResends}},
             {0xB2, {1000, kResends}},
             {0xB4, {800, kResends}},
             {0xA5, {300, kResends}}}};
}

}  // namespace

DevAPI_SerialMOCFPModulePure::DevAPI_SerialMOCFPModulePure(BaseAPIEx_SerialFPModule* baseAPI)
    : SerialModulePure(baseAPI, chipRules(), chipForms()) {}
