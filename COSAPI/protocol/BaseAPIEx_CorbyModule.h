#ifndef COSAPI_PROTOCOL_BASEAPIEX_CORBYMODULE_H
#define COSAPI_PROTOCOL_BASEAPIEX_CORBYMODULE_H

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_CorbyModule.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"
#include "COSAPI/protocol/SteppedLink.h"

class COSFeature_FPModule;

// The transport of the Corby modules: a command is one vendor write of the storage
// protocol, its reply one vendor read of as many bytes as the command's record asks
// (1,000 without one). The module hands a reply out only to a read request, but a reply
// late past its read's limit comes to the next read, and one sent twice to the read after
// it: an exchange first puts the link in step (see ReplyStep), a reply that does not come
// in time is owed and one that does not fit puts the link in doubt. No lock: the family
// uses a connection from one thread.
class BaseAPIEx_CorbyModule : public protocol::SteppedLink {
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
    // Reads the next reply, for a command its caller wrote with sendOutput. A record whose
    // reply length exceeds the work buffer is ARGUMENTBAD.
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_CorbyModule* param,
                         CmdSet* reply);
    // sendOutput, then sendInput when the write succeeded, once the link is in step; a
    // reply it gives up on is owed. No retry. Missing sets or a reply length beyond the
    // work buffer are refused before anything is sent.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_CorbyModule* param, const CmdSet* command, CmdSet* reply);

    // One read request whose reply, in the room of the work buffer, is dropped; an empty
    // one counts as none.
    COSAPI_RET dropReply(void* device, const _cosDeviceContext* context, uint64_t waitMs) override;

    CmdCryptParam m_cryptParam;
    // Points at m_cryptParam once the device API has set a channel key.
    CmdCryptParam* m_curCryptParam = nullptr;
    // The module's feature table, lent by the device API; the transport never reads it.
    COSFeature_FPModule* m_feature = nullptr;

  private:
    // Reads one reply into `reply` for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                       ProtocalParam_CorbyModule* param, CmdSet* reply, protocol::ReplyFor role);
};

#endif
