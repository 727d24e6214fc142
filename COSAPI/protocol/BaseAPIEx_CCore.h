#ifndef COSAPI_PROTOCOL_BASEAPIEX_CCORE_H
#define COSAPI_PROTOCOL_BASEAPIEX_CCORE_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_CCore.h"

// The transport of the CCore TF card: the frame goes out and the whole reply comes
// back in one call of the I/O layer. No lock.
class BaseAPIEx_CCore : public BaseAPIEx {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_CCore();
    ~BaseAPIEx_CCore() override;
    BaseAPIEx_CCore(const BaseAPIEx_CCore&) = delete;
    BaseAPIEx_CCore& operator=(const BaseAPIEx_CCore&) = delete;

    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_CCore* param, const CmdSet* command, CmdSet* reply);
    // Both NOT_SUPPORTED: an exchange is one call.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_CCore* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_CCore* param, CmdSet* reply);

    // The PIN interface passes it with its commands; the framing ignores it.
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
};

#endif
