/*
 * Handles a firmware that reports no device information and can only be rebooted. Connecting uses
 * the disk's own transport, while the reboot goes out over the separate loader link the object
 * owns. The two paths share no state, so reboot does not depend on initdevice.
 */
#include "COSAPI/disk/DevAPI_FPDiskTestCOS.h"

#include "COSAPI/disk/DiskExchange.h"
#include "COSAPI/disk/DiskLoaderLink.h"

namespace {

constexpr unsigned char kLeave = 0xC1;
// Differs from the block the loader class sends with C1 to start the user firmware in its third
// byte, 1 instead of 0.
constexpr unsigned char kReboot[] = {0x00, 0x00, 0x01, 0x00};

}  // namespace

COSAPI_RET DevAPI_FPDiskTestCOS::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, 0);
}

COSAPI_RET DevAPI_FPDiskTestCOS::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                               _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_FPDiskTestCOS::initdevice(void*, const _cosDeviceContext*,
                                            const unsigned char* name, unsigned long nameLength) {
    // No handshake follows, so success says nothing about which firmware answers.
    return m_transport == nullptr ? cosret::BASEAPI_INVALID
                                  : m_transport->initCommunicateMutex(name, nameLength);
}

COSAPI_RET DevAPI_FPDiskTestCOS::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return reboot(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskTestCOS::reboot(void* dev, const _cosDeviceContext* ctx) {
    // Tests the loader link only; m_transport plays no part in a reboot.
    if (!m_loaderLink) {
        return cosret::BASEAPI_INVALID;
    }
    return disk_loader::write(*m_loaderLink, dev, ctx, kLeave, kReboot, sizeof(kReboot));
}
