#ifndef COSAPI_DISK_DEVAPI_SAFEDISK_H
#define COSAPI_DISK_DEVAPI_SAFEDISK_H

#include "COSAPI/disk/DiskDevAPI.h"

// The secure disks' device interface, under the transport's channel key. The host
// authenticates itself with key 1 when the connection starts; there is no secure
// channel to open.
class DevAPI_SafeDisk : public DiskDevAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk> {
  public:
    explicit DevAPI_SafeDisk(BaseAPIEx_SafeDisk* transport) : DiskDevAPI(transport) {}

    // The serial number only.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // Further arguments: serial number, length.
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, length, reply, reply length pointer. Only raw command
    // bytes (type 3) pass; the disk's answer comes back as it is.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

  protected:
    const CmdCryptParam* channel() const override { return m_link.transportChannel(); }
};

#endif
