#ifndef COSAPI_PROTOCOL_BASEAPIEX_SAFEDISK_H
#define COSAPI_PROTOCOL_BASEAPIEX_SAFEDISK_H

#include "COSAPI/protocol/BaseAPIEx_DiskTunnel.h"
#include "COSAPI/protocol/CmdProtocal_SafeDisk.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"

// The secure disks' transport, under the secure-disk channel key; a read asks for the
// record's m_length bytes, and an exchange's read for one sector.
class BaseAPIEx_SafeDisk
    : public BaseAPIEx_DiskTunnel<CmdProtocal_SafeDisk, ProtocalParam_SafeDisk> {
  public:
    BaseAPIEx_SafeDisk();
    ~BaseAPIEx_SafeDisk() override = default;
};

#endif
