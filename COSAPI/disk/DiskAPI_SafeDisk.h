#ifndef COSAPI_DISK_DISKAPI_SAFEDISK_H
#define COSAPI_DISK_DISKAPI_SAFEDISK_H

#include "COSAPI/disk/DiskAPI_Safe2Disk.h"

// The block disk: the host's sectors begin at disk sector 0x80000.
class DiskAPI_SafeDisk : public DiskAPI_Safe2Disk {
  public:
    static constexpr unsigned long long kSectorBase = 0x80000;

    explicit DiskAPI_SafeDisk(BaseAPIEx_SafeDisk* transport)
        : DiskAPI_Safe2Disk(transport, kSectorBase) {}
};

#endif
