#include "COSAPI/disk/DevAPI_SafeDisk.h"

namespace {

constexpr unsigned long kConnectionKey = 1;

}  // namespace

COSAPI_RET DevAPI_SafeDisk::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, devinfo::SERIAL_NUMBER);
}

COSAPI_RET DevAPI_SafeDisk::initdevice(void* dev, const _cosDeviceContext* ctx,
                                       const unsigned char* name, unsigned long nameLength) {
    if (m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    const COSAPI_RET ret = m_link.m_transport->initCommunicateMutex(name, nameLength);
    return ret != cosret::OK ? ret : authenticate(dev, ctx, kConnectionKey);
}
