#ifndef COSAPI_DISK_AUTHAPI_SAFE2DISK_H
#define COSAPI_DISK_AUTHAPI_SAFE2DISK_H

#include "COSAPI/disk/DiskAuthAPI.h"

// The second secure disk's PINs, under the transport's channel key.
class AuthAPI_Safe2Disk : public DiskAuthAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk> {
  public:
    explicit AuthAPI_Safe2Disk(BaseAPIEx_SafeDisk* transport)
        : DiskAuthAPI(transport, transport != nullptr ? &transport->m_cryptParam : nullptr, false) {
    }
};

#endif
