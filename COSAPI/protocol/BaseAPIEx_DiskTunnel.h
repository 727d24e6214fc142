#ifndef COSAPI_PROTOCOL_BASEAPIEX_DISKTUNNEL_H
#define COSAPI_PROTOCOL_BASEAPIEX_DISKTUNNEL_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/DiskTunnel.h"

// The operations the secure and Vexo disk transports share: command and reply
// sectors through the vendor SCSI tunnel, under the transport's channel key when the
// caller passes &m_cryptParam. A reply is read again while the disk is not ready, for
// at most 15,000 ms. How much a read asks for follows the record (diskReadLength). No
// lock: the API objects sharing a transport run one exchange at a time.
template <class Protocal, class Param>
class BaseAPIEx_DiskTunnel : public BaseAPIEx {
  public:
    static constexpr const unsigned char* m_thirdPartyWrite = protocol::kDiskTunnelWrite;
    static constexpr const unsigned char* m_thirdPartyRead = protocol::kDiskTunnelRead;

    ~BaseAPIEx_DiskTunnel() override { delete m_protocal; }
    BaseAPIEx_DiskTunnel(const BaseAPIEx_DiskTunnel&) = delete;
    BaseAPIEx_DiskTunnel& operator=(const BaseAPIEx_DiskTunnel&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam*, Param* param,
                          const CmdSet* command) {
        return protocol::diskSendOutput(m_protocal, device, context, crypt, param, command);
    }
    // One read into the caller's buffer (null `out`: the length only).
    COSAPI_RET sendInputCore(void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, const CmdControlParam*, Param* param,
                             const CmdSet* command, unsigned char* out, unsigned long* outLength) {
        return protocol::diskSendInputCore(m_protocal, device, context, crypt, param, command,
                                           protocol::diskReadLength(param), out, outLength);
    }
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, Param* param, CmdSet* reply) {
        return protocol::diskSendInput(m_protocal, device, context, crypt, control, param,
                                       protocol::diskReadLength(param), reply);
    }
    // One exchange through the tunnel CDBs; `param` is left as it was.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control, Param* param,
                           const CmdSet* command, CmdSet* reply) {
        if (param == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        Param copy = *param;
        protocol::useTunnelCdb(copy, true);
        COSAPI_RET ret = sendOutput(device, context, crypt, control, &copy, command);
        if (ret != cosret::OK) {
            return ret;
        }
        protocol::useTunnelCdb(copy, false);
        return sendInput(device, context, crypt, control, &copy, reply);
    }

    CmdCryptParam m_cryptParam;

  protected:
    explicit BaseAPIEx_DiskTunnel(const unsigned char* channelKey) {
        protocol::loadDiskKey(m_cryptParam, channelKey);
        m_protocal = new Protocal();
    }
};

#endif
