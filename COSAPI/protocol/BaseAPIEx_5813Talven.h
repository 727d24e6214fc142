#ifndef COSAPI_PROTOCOL_BASEAPIEX_5813TALVEN_H
#define COSAPI_PROTOCOL_BASEAPIEX_5813TALVEN_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_5813Talven.h"

// The transport of the TF-card crypto device, reached by writing and reading whole
// blocks: a command goes out as one block, then the card is read until a reply block
// that echoes the command's sequence number comes back and the card is no longer busy;
// a reply of another number, an earlier command's, is read past. I/O failures reach the
// caller as the I/O layer's codes. No lock.
class BaseAPIEx_5813Talven : public BaseAPIEx {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;
    static constexpr unsigned long kReplyBufferSize = 16384;
    // Reads of one command; the pause before read k + 1 is k milliseconds.
    static constexpr unsigned kMaxReads = 100;

    BaseAPIEx_5813Talven();
    ~BaseAPIEx_5813Talven() override;
    BaseAPIEx_5813Talven(const BaseAPIEx_5813Talven&) = delete;
    BaseAPIEx_5813Talven& operator=(const BaseAPIEx_5813Talven&) = delete;

    // One command; `crypt` and `control` are not read.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_5813Talven* param, const CmdSet* command, CmdSet* reply);
    // Both NOT_SUPPORTED: a command and its polls are one exchange.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_5813Talven* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_5813Talven* param,
                         CmdSet* reply);

    // The framing ignores it.
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
};

#endif
