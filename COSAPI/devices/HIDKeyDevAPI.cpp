/*
 * Holds the set-up and argument checks that device calls on a HID key share.
 */
#include "COSAPI/devices/HIDKeyDevAPI.h"

#include "COSAPI/DeviceObjectsCheck.h"

// Without `withParser` the parser pointer stays null, and memberCheck passes it on as it is.
HIDKeyDevAPI::HIDKeyDevAPI(BaseAPIEx_HIDKey* transport, bool withParser, unsigned int infoMask)
    : m_baseAPI(transport),
      m_parser(withParser ? new RecvParser_SKF() : nullptr),
      m_infoMask(infoMask) {}

COSAPI_RET HIDKeyDevAPI::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, m_infoMask);
}

COSAPI_RET HIDKeyDevAPI::initdevice(void*, const _cosDeviceContext*, const unsigned char* name,
                                    unsigned long length) {
    // Only the transport is needed here, so memberCheck, which also looks at the parser, is not
    // used.
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_baseAPI->initCommunicateMutex(name, length);
}

COSAPI_RET HIDKeyDevAPI::memberCheck() const {
    return cosret::checkObjects(m_baseAPI, m_parser);
}

COSAPI_RET HIDKeyDevAPI::infoCheck(unsigned int flags, const _COSAPI_DevInfo* info) {
    // Missing members are reported first, then a null `info`, and unsupported flags last.
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return checkSupportedDevInfo(flags);
}
