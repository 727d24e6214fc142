#ifndef COSAPI_PROTOCOL_BASEAPIEX_SAFEDISK_H
#define COSAPI_PROTOCOL_BASEAPIEX_SAFEDISK_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SafeDisk.h"
#include "COSAPI/protocol/DiskTunnel.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"

// The secure disks' transport: command and reply sectors through the vendor SCSI
// tunnel, under the secure-disk channel key when the caller passes &m_cryptParam. A
// reply is read again while the disk is not ready, for at most 15,000 ms. No lock:
// the API objects sharing a transport run one exchange at a time.
class BaseAPIEx_SafeDisk : public BaseAPIEx {
  public:
    static constexpr const unsigned char* m_thirdPartyWrite = protocol::kDiskTunnelWrite;
    static constexpr const unsigned char* m_thirdPartyRead = protocol::kDiskTunnelRead;

    BaseAPIEx_SafeDisk();
    ~BaseAPIEx_SafeDisk() override;
    BaseAPIEx_SafeDisk(const BaseAPIEx_SafeDisk&) = delete;
    BaseAPIEx_SafeDisk& operator=(const BaseAPIEx_SafeDisk&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_SafeDisk* param, const CmdSet* command);
    // One read of m_length bytes.
    COSAPI_RET sendInputCore(void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, const CmdControlParam* control,
                             ProtocalParam_SafeDisk* param, const CmdSet* command,
                             unsigned char* out, unsigned long* outLength);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SafeDisk* param,
                         CmdSet* reply);
    // One exchange through the tunnel CDBs, reading one sector; `param` is left as it was.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_SafeDisk* param, const CmdSet* command, CmdSet* reply);

    CmdCryptParam m_cryptParam;
};

#endif
