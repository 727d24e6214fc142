#ifndef COSAPI_SKF_SKFAPI_SKFKEYS2_H
#define COSAPI_SKF_SKFAPI_SKFKEYS2_H

#include "COSAPI/protocol/ProtocalParam_5813Talven.h"
#include "COSAPI/skf/SKFKeyMember.h"

class BaseAPIEx_5813Talven;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;

// The smart-key command set on the TF-card, serial and UART-in-USB keys: the same
// commands as the other keys, each in its transport's framing.

// The TF card: every command, a raw one too, under a sequence number of its own.
class SKFAPI_5813Talven : public SKFKeyMember<BaseAPIEx_5813Talven> {
  public:
    using SKFKeyMember::SKFKeyMember;

  protected:
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;

  private:
    TalvenSequence m_sequence;
};

// Serial keys: commands go through the channel key once the transport holds one.
class SKFAPI_SKFSerial : public SKFKeyMember<BaseAPIEx_SerialFPModule> {
  public:
    using SKFKeyMember::SKFKeyMember;

  protected:
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;
};

// UART keys behind a USB bridge: the APDUs inside module packets.
class SKFAPI_SKFUartUKey : public SKFKeyMember<BaseAPIEx_WBFKey> {
  public:
    using SKFKeyMember::SKFKeyMember;

  protected:
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;
};

#endif
