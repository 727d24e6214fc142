/*
 * Forwards construction to RawModuleAccess, with default WBFDevInfoRules unless a derived class
 * supplies its own, and refuses sendCommandEx whatever its type, without reading the arguments.
 */
#include "COSAPI/management/DevAPI_CorbyModulePure.h"

DevAPI_CorbyModulePure::DevAPI_CorbyModulePure(BaseAPIEx_CorbyModule* baseAPI)
    : DevAPI_CorbyModulePure(baseAPI, WBFDevInfoRules()) {}

DevAPI_CorbyModulePure::DevAPI_CorbyModulePure(BaseAPIEx_CorbyModule* baseAPI,
                                               const WBFDevInfoRules& rules)
    : RawModuleAccess(baseAPI, rules, false) {}

COSAPI_RET DevAPI_CorbyModulePure::sendCommandEx(void*, const _cosDeviceContext*, unsigned int,
                                                 ...) {
    return cosret::NOT_SUPPORTED;
}
