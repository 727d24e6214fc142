#ifndef COSAPI_PROTOCOL_BASEAPIEX_CCORECRYPTSTORE_H
#define COSAPI_PROTOCOL_BASEAPIEX_CCORECRYPTSTORE_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_CCoreCryptStore.h"

// The transport of the CCore block disk: it frames nothing and hands the caller's
// context, which describes the whole request, to the I/O layer in one call without data.
class BaseAPIEx_CCoreCryptStore : public BaseAPIEx {
  public:
    BaseAPIEx_CCoreCryptStore();
    ~BaseAPIEx_CCoreCryptStore() override;
    BaseAPIEx_CCoreCryptStore(const BaseAPIEx_CCoreCryptStore&) = delete;
    BaseAPIEx_CCoreCryptStore& operator=(const BaseAPIEx_CCoreCryptStore&) = delete;

    // Only `device` and `context` are used.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_CCoreCryptStore* param, const CmdSet* command,
                           CmdSet* reply);
    // Both NOT_SUPPORTED.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_CCoreCryptStore* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_CCoreCryptStore* param,
                         CmdSet* reply);
};

#endif
