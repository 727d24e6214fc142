#ifndef COSAPI_DISK_DEVAPI_FPDISKBASE_H
#define COSAPI_DISK_DEVAPI_FPDISKBASE_H

#include "COSAPI/disk/DiskDevAPI.h"

// The fingerprint disks' device interface. With the channel flag the channel sector,
// the authentication sector and the framed commands travel under the transport's
// channel key; without it (COS type 177) they travel plain.
class DevAPI_FPDiskBase : public DiskDevAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo> {
  public:
    DevAPI_FPDiskBase(BaseAPIEx_VexoTR* transport, bool channel)
        : DiskDevAPI(transport),
          m_channelParam(channel && transport != nullptr ? &transport->m_cryptParam : nullptr) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Opens the disk's secure channel and gives the disk time to settle.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // The arguments after `ctx` are not used.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                            const unsigned char*, unsigned long) override;
    // The same command as formatDevice.
    COSAPI_RET shuffle(void* dev, const _cosDeviceContext* ctx) override;
    using DiskDevAPI::connectThirdParty;
    using DiskDevAPI::disconnectThirdParty;
    using DiskDevAPI::handshake;

  protected:
    const CmdCryptParam* channel() const override { return m_channelParam; }

  private:
    const CmdCryptParam* m_channelParam;
};

class DevAPI_FPDiskType1 : public DevAPI_FPDiskBase {
  public:
    using DevAPI_FPDiskBase::DevAPI_FPDiskBase;
};

class DevAPI_FPDiskType2 : public DevAPI_FPDiskBase {
  public:
    using DevAPI_FPDiskBase::DevAPI_FPDiskBase;
};

// Reports no disk version.
class DevAPI_FPDiskType3 : public DevAPI_FPDiskBase {
  public:
    using DevAPI_FPDiskBase::DevAPI_FPDiskBase;
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
};

#endif
