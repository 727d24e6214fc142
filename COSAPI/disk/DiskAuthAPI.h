#ifndef COSAPI_DISK_DISKAUTHAPI_H
#define COSAPI_DISK_DISKAUTHAPI_H

#include "COSAPI/api/AuthAPI.h"
#include "COSAPI/disk/DiskExchange.h"

// The PIN commands of the disks, one framed command each. The disk keeps whether a PIN
// is verified; the object keeps nothing between calls. On the disks with a PIN type
// byte it leads the data of the verify, change and information commands.
template <class Transport, class Param>
class DiskAuthAPI : public AuthAPI {
  public:
    COSAPI_RET verifyPIN(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                         const unsigned char* pin, unsigned long pinLength) override;
    COSAPI_RET changePIN(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                         const unsigned char* oldPin, unsigned long oldPinLength,
                         const unsigned char* newPin, unsigned long newPinLength) override;
    COSAPI_RET getRetryCount(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                             unsigned long* retryCount) override;
    COSAPI_RET getPINInitState(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                               unsigned char* initialized) override;
    COSAPI_RET getPINVerifyState(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                                 unsigned char* verified) override;

  protected:
    // `channel`: the record the PIN commands travel under, or null for plain sectors.
    DiskAuthAPI(Transport* transport, const CmdCryptParam* channel, bool pinTypeByte)
        : m_link(transport), m_channel(channel), m_pinTypeByte(pinTypeByte) {}

    // One PIN command with the repeat flag set when `repeat`.
    COSAPI_RET pinCommand(void* dev, const _cosDeviceContext* ctx, bool repeat, unsigned char cmd,
                          const protocol::Bytes& data, CmdSet_Merrow& reply) const;
    // The PIN information reply (0x52) of the PIN `pinType`.
    COSAPI_RET pinInfo(void* dev, const _cosDeviceContext* ctx, unsigned char pinType,
                       CmdSet_Merrow& reply) const;

    DiskExchange<Transport, Param> m_link;
    const CmdCryptParam* m_channel;
    bool m_pinTypeByte;
};

extern template class DiskAuthAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
extern template class DiskAuthAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
extern template class DiskAuthAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;

#endif
