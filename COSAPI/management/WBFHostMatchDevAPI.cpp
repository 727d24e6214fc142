/*
 * Moves a host-matching module into its loader by handing the shared guard value to the inherited
 * switch, whose result goes back unchanged.
 */
#include "COSAPI/management/WBFHostMatchDevAPI.h"

#include "COSAPI/management/WBFFamilyValues.h"

WBFHostMatchDevAPI::WBFHostMatchDevAPI(BaseAPIEx_WBFKey* baseAPI, const WBFDevInfoRules& rules,
                                       bool secondLoaderForm)
    : WBFModuleDevAPI(baseAPI, rules, secondLoaderForm) {}

COSAPI_RET WBFHostMatchDevAPI::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
}
