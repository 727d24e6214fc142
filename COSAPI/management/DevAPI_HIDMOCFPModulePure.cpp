/*
 * Gives raw access to a module over HID by building on RawModuleAccess; set-up here only creates
 * the transport's named lock and ignores device and context.
 */
#include "COSAPI/management/DevAPI_HIDMOCFPModulePure.h"

DevAPI_HIDMOCFPModulePure::DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey* baseAPI)
    : DevAPI_HIDMOCFPModulePure(baseAPI, WBFDevInfoRules()) {}

DevAPI_HIDMOCFPModulePure::DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey* baseAPI,
                                                     const WBFDevInfoRules& rules)
    : RawModuleAccess(baseAPI, rules, false) {}

// Derived classes call this as one step of a longer set-up, so it checks the transport itself.
COSAPI_RET DevAPI_HIDMOCFPModulePure::createLock(const unsigned char* name, unsigned long length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_baseAPI->initCommunicateMutex(name, length);
}

COSAPI_RET DevAPI_HIDMOCFPModulePure::initdevice(void*, const _cosDeviceContext*,
                                                 const unsigned char* name, unsigned long length) {
    return createLock(name, length);
}
