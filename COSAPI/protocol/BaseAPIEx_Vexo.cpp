/*
 * Chooses the channel key; BaseAPIEx_VexoTR loads its own after the base constructor has run.
 */
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

#include "COSAPI/protocol/DiskChannelKeys.h"

BaseAPIEx_Vexo::BaseAPIEx_Vexo() : BaseAPIEx_DiskTunnel(disk_family::kVexoChannelKey) {}

BaseAPIEx_VexoTR::BaseAPIEx_VexoTR() {
    protocol::loadDiskKey(m_cryptParam, disk_family::kSafeDiskChannelKey);
}
