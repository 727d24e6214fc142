#ifndef COSAPI_DISK_DEVAPI_FPDISKVRKO_H
#define COSAPI_DISK_DEVAPI_FPDISKVRKO_H

#include "COSAPI/disk/DiskDevAPI.h"

// The VRKO fingerprint disk's device interface (also the tax-control disk's): always
// under the transport's channel key.
class DevAPI_FPDiskVRKO : public DiskDevAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo> {
  public:
    explicit DevAPI_FPDiskVRKO(BaseAPIEx_VexoTR* transport) : DiskDevAPI(transport) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Opens the disk's secure channel and gives the disk time to settle.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    using DiskDevAPI::connectThirdParty;
    using DiskDevAPI::disconnectThirdParty;
    using DiskDevAPI::handshake;

  protected:
    const CmdCryptParam* channel() const override { return m_link.transportChannel(); }
};

#endif
