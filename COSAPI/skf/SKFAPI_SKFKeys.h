#ifndef COSAPI_SKF_SKFAPI_SKFKEYS_H
#define COSAPI_SKF_SKFAPI_SKFKEYS_H

#include "COSAPI/skf/SKFCommandCore.h"

class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_WBFKey;

// The smart-key command set on each kind of key connection; they differ only in the
// transport and the framing of every command. The transports belong to the connection.

// HID keys, on the SKF report channel (0xD0).
class SKFAPI_SKFKey : public SKFCommandCore {
  public:
    explicit SKFAPI_SKFKey(BaseAPIEx_HIDKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;

  private:
    BaseAPIEx_HIDKey* m_baseAPI;
};

class SKFAPI_SKFSPIKey : public SKFCommandCore {
  public:
    explicit SKFAPI_SKFSPIKey(BaseAPIEx_SPIKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;

  private:
    BaseAPIEx_SPIKey* m_baseAPI;
};

// USB keys, in the frame of the USB modules.
class SKFAPI_SKFUKey : public SKFCommandCore {
  public:
    explicit SKFAPI_SKFUKey(BaseAPIEx_WBFKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;

  private:
    BaseAPIEx_WBFKey* m_baseAPI;
};

#endif
