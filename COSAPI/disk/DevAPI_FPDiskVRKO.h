#ifndef COSAPI_DISK_DEVAPI_FPDISKVRKO_H
#define COSAPI_DISK_DEVAPI_FPDISKVRKO_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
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
    // The arguments after `ctx` are not used.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                            const unsigned char*, unsigned long) override;
    // Further arguments: serial number, length.
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: two values, then the form selector (1).
    COSAPI_RET toLoader(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: image, length, progress callback, user data, form selector (1).
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Sends the fingerprint module inside the disk to its loader.
    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx);
    // Sends the module's firmware image record by record; `callback` hears the percentage.
    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback callback, void* userData);
    using DiskDevAPI::connectThirdParty;
    using DiskDevAPI::disconnectThirdParty;
    using DiskDevAPI::handshake;

  protected:
    const CmdCryptParam* channel() const override { return m_link.transportChannel(); }

  private:
    // One firmware record as a raw-byte command; the status of the disk's answer frame.
    COSAPI_RET sendModuleRecord(void* dev, const _cosDeviceContext* ctx,
                                const unsigned char* record, unsigned long size);
};

#endif
