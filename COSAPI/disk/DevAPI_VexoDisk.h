#ifndef COSAPI_DISK_DEVAPI_VEXODISK_H
#define COSAPI_DISK_DEVAPI_VEXODISK_H

#include <cstdint>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/disk/DiskExchange.h"

// The Vexo disk's information record; each text ends with a NUL.
struct _Vexo_DiskInfo {
    uint16_t firstValue;
    uint16_t secondValue;
    char shortText[9];
    char middleText[17];
    char longText[21];
};

// The Vexo disks' device interface. At connection the host authenticates itself with a
// platform-identification sector under a key derived from the disk's random number,
// then opens the disk's secure channel; at disconnection it closes it.
class DevAPI_VexoDisk : public DevAPI {
  public:
    static constexpr unsigned long kRandomSize = 32;
    // The room of a channel record's key buffer.
    static constexpr unsigned long kMaxAuthKey = 128;

    explicit DevAPI_VexoDisk(BaseAPIEx_Vexo* transport) : m_link(transport) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // The mode and data are not used.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char mode,
                            const unsigned char* data, unsigned long length) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    COSAPI_RET uninitdevice(void* dev, const _cosDeviceContext* ctx) override;

    // The disk's 32-byte random number; `*length` room in, 32 out (null `random`: the
    // length only, after the read).
    COSAPI_RET genRandom(void* dev, const _cosDeviceContext* ctx, unsigned char* random,
                         unsigned long* length);
    // Writes the host-authentication sector under `key` (at most 128 bytes).
    COSAPI_RET devAuth(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                       unsigned long keyLength);
    COSAPI_RET connectThirdParty(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET disconnectThirdParty(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET getDiskInfo(void* dev, const _cosDeviceContext* ctx, _Vexo_DiskInfo* diskInfo);

  protected:
    VexoExchange m_link;
    bool m_connected = false;

  private:
    COSAPI_RET readVersion(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo& info);
    COSAPI_RET readSerialNumber(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo& info);
};

#endif
