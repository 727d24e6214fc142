/*
 * Answers device-info requests without talking to the reader: once infoCheck accepts the flags and
 * the record, a requested COS version field is filled with zeros and other fields stay as they
 * are.
 */
#include "COSAPI/devices/DevAPI_HIDMultiCard.h"

#include <cstring>

DevAPI_HIDMultiCard::DevAPI_HIDMultiCard(BaseAPIEx_HIDKey* transport)
    : HIDKeyDevAPI(transport, true, devinfo::COS_VERSION),
      m_feature(new COSFeature_USBMultiCard()) {}

COSAPI_RET DevAPI_HIDMultiCard::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int flags,
                                              _COSAPI_DevInfo* info) {
    const COSAPI_RET ret = infoCheck(flags, info);
    if (ret == cosret::OK && (flags & devinfo::COS_VERSION) != 0) {
        std::memset(info->pbCOSVersion, 0, sizeof(info->pbCOSVersion));
    }
    return ret;
}
