#ifndef COSAPI_PROTOCOL_BASEAPIEX_VEXO_H
#define COSAPI_PROTOCOL_BASEAPIEX_VEXO_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_Vexo.h"
#include "COSAPI/protocol/DiskTunnel.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"

// The Vexo disk's transport: as the secure disks', with the Vexo framing and channel
// key, and reads of m_length bytes only when the record's m_useLength asks for them
// (one sector otherwise). No lock.
class BaseAPIEx_Vexo : public BaseAPIEx {
  public:
    static constexpr const unsigned char* m_thirdPartyWrite = protocol::kDiskTunnelWrite;
    static constexpr const unsigned char* m_thirdPartyRead = protocol::kDiskTunnelRead;

    BaseAPIEx_Vexo();
    ~BaseAPIEx_Vexo() override;
    BaseAPIEx_Vexo(const BaseAPIEx_Vexo&) = delete;
    BaseAPIEx_Vexo& operator=(const BaseAPIEx_Vexo&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_Vexo* param, const CmdSet* command);
    COSAPI_RET sendInputCore(void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, const CmdControlParam* control,
                             ProtocalParam_Vexo* param, const CmdSet* command, unsigned char* out,
                             unsigned long* outLength);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_Vexo* param, CmdSet* reply);
    // One exchange through the tunnel CDBs; `param` is left as it was.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_Vexo* param, const CmdSet* command, CmdSet* reply);

    CmdCryptParam m_cryptParam;
};

// The fingerprint and tax-control disks: the Vexo transport under the secure-disk key.
class BaseAPIEx_VexoTR : public BaseAPIEx_Vexo {
  public:
    BaseAPIEx_VexoTR();
    ~BaseAPIEx_VexoTR() override = default;
};

#endif
