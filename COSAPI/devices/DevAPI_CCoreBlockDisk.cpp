/*
 * Answers information requests from the flag word alone, once a transport is known to be present.
 */
#include "COSAPI/devices/DevAPI_CCoreBlockDisk.h"

COSAPI_RET DevAPI_CCoreBlockDisk::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int flags,
                                                _COSAPI_DevInfo* info) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return answerInfo(flags, info);
}
