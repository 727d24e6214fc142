#include "COSAPI/management/DevAPI_WBFMOH96FPModulePure.h"

namespace {

// These modules always report their product id themselves.
WBFDevInfoRules withProductIdCommand(WBFDevInfoRules rules) {
    rules.productIdByCommand = true;
    return rules;
}

}  // namespace

DevAPI_WBFMOH96FPModulePure::DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey* baseAPI)
    : WBFHostMatchDevAPI(baseAPI, withProductIdCommand(hostRules(0x169818, 12, 12)), false) {}
