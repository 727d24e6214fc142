#ifndef COSAPI_DISK_FPAPI_VEXODISK_H
#define COSAPI_DISK_FPAPI_VEXODISK_H

#include "COSAPI/disk/DiskFPAPI.h"

// The Vexo disks' fingers: every command under the transport's channel key.
class FPAPI_VexoDisk : public DiskFPAPI {
  public:
    explicit FPAPI_VexoDisk(BaseAPIEx_Vexo* transport)
        : DiskFPAPI(transport, transport != nullptr ? &transport->m_cryptParam : nullptr) {}
};

#endif
