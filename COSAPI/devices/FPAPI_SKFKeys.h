#ifndef COSAPI_KEYS_FPAPI_SKFKEYS_H
#define COSAPI_KEYS_FPAPI_SKFKEYS_H

#include "COSAPI/devices/SKFKeyFPAPI.h"
#include "COSAPI/devices/SKFKeyLinks.h"

// The fingerprint keys of the SKF families, one class per kind of key connection.

// The exchanges of one kind of connection, with the sets and framing its `Link` names.
template <class Link>
class SKFKeyLinkFPAPI : public SKFKeyFPAPI {
  public:
    using Transport = typename Link::Transport;

    explicit SKFKeyLinkFPAPI(Transport* transport) : m_baseAPI(transport) {}

  protected:
    const void* transport() const override { return m_baseAPI; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;
    // The work of output and input, for the connections that offer them.
    COSAPI_RET writeOnly(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                         bool withChannel);
    COSAPI_RET readOnly(void* device, const _cosDeviceContext* context, bool withChannel,
                        KeyReply* reply);

    const CmdCryptParam* channel(bool withChannel) const;

    Transport* m_baseAPI;
};

// HID keys on their own report channel; the listing can hand out user identifiers.
class FPAPI_SKFKey : public SKFKeyLinkFPAPI<skf_key::HIDLink> {
  public:
    using SKFKeyLinkFPAPI::SKFKeyLinkFPAPI;

  protected:
    bool listKeepsDataRecords() const override { return true; }
};

class FPAPI_SKFSPIKey : public SKFKeyLinkFPAPI<skf_key::SPILink> {
  public:
    using SKFKeyLinkFPAPI::SKFKeyLinkFPAPI;
};

// Serial keys: every command goes through the channel once a key is set on it.
class FPAPI_SKFSerial : public SKFKeyLinkFPAPI<skf_key::SerialLink> {
  public:
    using SKFKeyLinkFPAPI::SKFKeyLinkFPAPI;

  protected:
    bool commandsUseChannel() const override { return true; }
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override {
        return writeOnly(device, context, apdu, withChannel);
    }
    COSAPI_RET readOn(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel, KeyReply* reply) override;
};

class FPAPI_SKFUKey : public SKFKeyLinkFPAPI<skf_key::UKeyLink> {
  public:
    using SKFKeyLinkFPAPI::SKFKeyLinkFPAPI;

  protected:
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override {
        return writeOnly(device, context, apdu, withChannel);
    }
    COSAPI_RET readOn(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel, KeyReply* reply) override;
};

// Keys behind a UART in the USB key: the first state exchange of a poll gets a second
// attempt when the exchange itself fails; a status word the key sent is its answer.
class FPAPI_SKFUartUKey : public SKFKeyLinkFPAPI<skf_key::UartUKeyLink> {
  public:
    static constexpr uint32_t kVerifyRetryPauseMs = 100;

    using SKFKeyLinkFPAPI::SKFKeyLinkFPAPI;

  protected:
    COSAPI_RET readState(void* device, const _cosDeviceContext* context, bool forVerify,
                         KeyReply* reply) override;
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override {
        return writeOnly(device, context, apdu, withChannel);
    }
    COSAPI_RET input(void* device, const _cosDeviceContext* context, bool withChannel,
                     KeyReply* reply) override {
        return readOnly(device, context, withChannel, reply);
    }
    COSAPI_RET readOn(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel, KeyReply* reply) override;
};

#endif
