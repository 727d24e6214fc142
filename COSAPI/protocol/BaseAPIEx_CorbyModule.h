#ifndef COSAPI_PROTOCOL_BASEAPIEX_CORBYMODULE_H
#define COSAPI_PROTOCOL_BASEAPIEX_CORBYMODULE_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_CorbyModule.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"

class COSFeature_FPModule;

// The transport of the Corby modules: a command is one vendor write of the storage
// protocol, its reply one vendor read of as many bytes as the command's record asks
// (1,000 without one). No lock: the family uses a connection from one thread.
class BaseAPIEx_CorbyModule : public BaseAPIEx {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;
    static constexpr unsigned long kDefaultReplyLength = 1000;

    BaseAPIEx_CorbyModule();
    ~BaseAPIEx_CorbyModule() override;
    BaseAPIEx_CorbyModule(const BaseAPIEx_CorbyModule&) = delete;
    BaseAPIEx_CorbyModule& operator=(const BaseAPIEx_CorbyModule&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_CorbyModule* param, const CmdSet* command);
    // A record whose reply length exceeds the work buffer is ARGUMENTBAD.
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_CorbyModule* param,
                         CmdSet* reply);
    // sendOutput, then sendInput when the write succeeded; no retry.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_CorbyModule* param, const CmdSet* command, CmdSet* reply);

    CmdCryptParam m_cryptParam;
    // Points at m_cryptParam once the device API has set a channel key.
    CmdCryptParam* m_curCryptParam = nullptr;
    // The module's feature table, lent by the device API; the transport never reads it.
    COSFeature_FPModule* m_feature = nullptr;
};

#endif
