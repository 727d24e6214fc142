#ifndef COSAPI_PROTOCOL_BASEAPIEX_VEXO_H
#define COSAPI_PROTOCOL_BASEAPIEX_VEXO_H

#include "COSAPI/protocol/BaseAPIEx_DiskTunnel.h"
#include "COSAPI/protocol/CmdProtocal_Vexo.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"

// The Vexo disk's transport, under the Vexo channel key; a read asks for m_length
// bytes only when the record's m_useLength says so, one sector otherwise.
class BaseAPIEx_Vexo : public BaseAPIEx_DiskTunnel<CmdProtocal_Vexo, ProtocalParam_Vexo> {
  public:
    BaseAPIEx_Vexo();
    ~BaseAPIEx_Vexo() override = default;
};

// The fingerprint and tax-control disks: the Vexo transport under the secure-disk key.
class BaseAPIEx_VexoTR : public BaseAPIEx_Vexo {
  public:
    BaseAPIEx_VexoTR();
    ~BaseAPIEx_VexoTR() override = default;
};

#endif
