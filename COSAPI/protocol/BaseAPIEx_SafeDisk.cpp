/*
 * Binds the disk tunnel transport to the secure-disk channel key.
 */
#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"

#include "COSAPI/protocol/DiskChannelKeys.h"

BaseAPIEx_SafeDisk::BaseAPIEx_SafeDisk() : BaseAPIEx_DiskTunnel(disk_family::kSafeDiskChannelKey) {}
