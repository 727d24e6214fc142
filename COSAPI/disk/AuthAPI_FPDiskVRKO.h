#ifndef COSAPI_DISK_AUTHAPI_FPDISKVRKO_H
#define COSAPI_DISK_AUTHAPI_FPDISKVRKO_H

#include "COSAPI/disk/DiskAuthAPI.h"

// The VRKO fingerprint disk's PINs (also the tax-control disk's): the PIN type byte leads
// the data, and a new user PIN can be set.
class AuthAPI_FPDiskVRKO : public DiskAuthAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo> {
  public:
    explicit AuthAPI_FPDiskVRKO(BaseAPIEx_VexoTR* transport)
        : DiskAuthAPI(transport, transport != nullptr ? &transport->m_cryptParam : nullptr, true) {}

    // Sets the user PIN `userPinType` to `newPin`. The command carries only the user
    // PIN: the disk takes it once another PIN (the administrator's) has been verified
    // with verifyPIN, so the administrator PIN given here is not sent.
    COSAPI_RET reloadPIN(void* dev, const _cosDeviceContext* ctx, unsigned char adminPinType,
                         const unsigned char* adminPin, unsigned long adminPinLength,
                         unsigned char userPinType, const unsigned char* newPin,
                         unsigned long newPinLength) override;
};

#endif
