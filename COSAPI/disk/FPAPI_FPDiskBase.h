#ifndef COSAPI_DISK_FPAPI_FPDISKBASE_H
#define COSAPI_DISK_FPAPI_FPDISKBASE_H

#include "COSAPI/disk/DiskFPAPI.h"

// The fingerprint disks' fingers. With the channel flag every command travels under the
// transport's channel key; without it (the disk of COS type 177) plain.
class FPAPI_FPDiskBase : public DiskFPAPI {
  public:
    FPAPI_FPDiskBase(BaseAPIEx_VexoTR* transport, bool channel)
        : DiskFPAPI(transport,
                    channel && transport != nullptr ? &transport->m_cryptParam : nullptr) {}
};

class FPAPI_FPDiskType1 : public FPAPI_FPDiskBase {
  public:
    using FPAPI_FPDiskBase::FPAPI_FPDiskBase;
};

class FPAPI_FPDiskType2 : public FPAPI_FPDiskBase {
  public:
    using FPAPI_FPDiskBase::FPAPI_FPDiskBase;
};

class FPAPI_FPDiskType3 : public FPAPI_FPDiskBase {
  public:
    using FPAPI_FPDiskBase::FPAPI_FPDiskBase;
};

#endif
