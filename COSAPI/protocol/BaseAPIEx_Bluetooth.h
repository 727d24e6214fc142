#ifndef COSAPI_PROTOCOL_BASEAPIEX_BLUETOOTH_H
#define COSAPI_PROTOCOL_BASEAPIEX_BLUETOOTH_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_Bluetooth.h"

// The transport of the Bluetooth keyboard and printer: the frame goes out and the
// whole reply comes back in one call of the I/O layer. An I/O failure is returned as
// the I/O layer's own code, which these families pass on as it is. No lock.
class BaseAPIEx_Bluetooth : public BaseAPIEx {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_Bluetooth();
    ~BaseAPIEx_Bluetooth() override;
    BaseAPIEx_Bluetooth(const BaseAPIEx_Bluetooth&) = delete;
    BaseAPIEx_Bluetooth& operator=(const BaseAPIEx_Bluetooth&) = delete;

    // `control` is not read; the caller's context goes down with its own direction.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_Bluetooth* param, const CmdSet* command, CmdSet* reply);
    // Both NOT_SUPPORTED: an exchange is one call.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_Bluetooth* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_Bluetooth* param,
                         CmdSet* reply);

    // The printer passes it with its command; null at first.
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
};

#endif
