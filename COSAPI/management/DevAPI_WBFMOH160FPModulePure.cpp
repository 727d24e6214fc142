/*
 * Gives the match-on-host base this module's rules, with enrolment counts of at most 10 and at
 * least 8.
 */
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"

DevAPI_WBFMOH160FPModulePure::DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey* baseAPI)
    : WBFHostMatchDevAPI(baseAPI, hostRules(0x169818, 10, 8), false) {}
