#ifndef COSAPI_DISK_AUTHAPI_FPDISKBASE_H
#define COSAPI_DISK_AUTHAPI_FPDISKBASE_H

#include "COSAPI/disk/DiskAuthAPI.h"

// The fingerprint disks' PINs. With the channel flag the PIN commands travel under the
// transport's channel key; without it (the disk of COS type 177) they travel plain.
class AuthAPI_FPDiskBase : public DiskAuthAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo> {
  public:
    AuthAPI_FPDiskBase(BaseAPIEx_VexoTR* transport, bool channel)
        : DiskAuthAPI(transport,
                      channel && transport != nullptr ? &transport->m_cryptParam : nullptr, false) {
    }
};

class AuthAPI_FPDiskType1 : public AuthAPI_FPDiskBase {
  public:
    using AuthAPI_FPDiskBase::AuthAPI_FPDiskBase;
};

class AuthAPI_FPDiskType2 : public AuthAPI_FPDiskBase {
  public:
    using AuthAPI_FPDiskBase::AuthAPI_FPDiskBase;
};

class AuthAPI_FPDiskType3 : public AuthAPI_FPDiskBase {
  public:
    using AuthAPI_FPDiskBase::AuthAPI_FPDiskBase;
};

#endif
