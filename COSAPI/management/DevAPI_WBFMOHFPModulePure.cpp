/*
 * Gives the match-on-host base this module's rules, with enrolment counts of at most 16 and at
 * least 15.
 */
#include "COSAPI/management/DevAPI_WBFMOHFPModulePure.h"

DevAPI_WBFMOHFPModulePure::DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey* baseAPI)
    : WBFHostMatchDevAPI(baseAPI, hostRules(0x169818, 16, 15), false) {}
