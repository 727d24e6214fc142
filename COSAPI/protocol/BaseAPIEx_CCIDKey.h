#ifndef COSAPI_PROTOCOL_BASEAPIEX_CCIDKEY_H
#define COSAPI_PROTOCOL_BASEAPIEX_CCIDKEY_H

#include "COSAPI/DeviceIo/DeviceIoRet.h"
#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_CCIDKey.h"

// The transport of the cards behind a card reader: an APDU goes out and its whole
// response comes back in one call of the I/O layer; the transport itself follows up a
// wrong expected length (6Cxx) and fetches waiting response bytes (61xx). I/O failures
// reach the caller as the I/O layer's codes. No lock.
class BaseAPIEx_CCIDKey : public BaseAPIEx {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;
    // GET RESPONSE rounds of one command; a card that keeps announcing bytes past them
    // is given up.
    static constexpr unsigned kMaxResponseRounds = 1024;

    BaseAPIEx_CCIDKey();
    ~BaseAPIEx_CCIDKey() override;
    BaseAPIEx_CCIDKey(const BaseAPIEx_CCIDKey&) = delete;
    BaseAPIEx_CCIDKey& operator=(const BaseAPIEx_CCIDKey&) = delete;

    // The reader's reset; `atr` receives the answer to reset, `atrLength` holds its
    // capacity on entry and its length on return. Answers the I/O layer's code.
    DEVIO_RET resetReader(void* device, const _cosDeviceContext* context, unsigned char* atr,
                          unsigned long* atrLength);

    // One APDU exchange; `crypt` and `control` are not read.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_CCIDKey* param, const CmdSet* command, CmdSet* reply);
    // Both NOT_SUPPORTED: an exchange is one call.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_CCIDKey* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_CCIDKey* param,
                         CmdSet* reply);

    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
};

#endif
