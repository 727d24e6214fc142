#ifndef COSAPI_DISK_DEVAPI_FPDISKTESTCOS_H
#define COSAPI_DISK_DEVAPI_FPDISKTESTCOS_H

#include <memory>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

// The fingerprint disk's test firmware. It is connected over the disk's transport but
// answers one command only, a reboot in the boot loader's command set, which travels
// over a key-less transport of its own.
class DevAPI_FPDiskTestCOS : public DevAPI {
  public:
    explicit DevAPI_FPDiskTestCOS(BaseAPIEx_VexoTR* transport) : m_transport(transport) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // Reads no further arguments: reboots the disk.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;

    COSAPI_RET reboot(void* dev, const _cosDeviceContext* ctx);

  private:
    BaseAPIEx_VexoTR* m_transport;
    std::unique_ptr<BaseAPIEx_SimpleDisk> m_loaderLink = std::make_unique<BaseAPIEx_SimpleDisk>();
};

#endif
