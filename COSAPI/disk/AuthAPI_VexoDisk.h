#ifndef COSAPI_DISK_AUTHAPI_VEXODISK_H
#define COSAPI_DISK_AUTHAPI_VEXODISK_H

#include "COSAPI/disk/DiskAuthAPI.h"

// The Vexo disks' PINs, under the transport's channel key.
class AuthAPI_VexoDisk : public DiskAuthAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo> {
  public:
    explicit AuthAPI_VexoDisk(BaseAPIEx_Vexo* transport)
        : DiskAuthAPI(transport, transport != nullptr ? &transport->m_cryptParam : nullptr, false) {
    }
};

#endif
