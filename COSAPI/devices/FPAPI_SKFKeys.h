#ifndef COSAPI_KEYS_FPAPI_SKFKEYS_H
#define COSAPI_KEYS_FPAPI_SKFKEYS_H

#include "COSAPI/devices/SKFKeyFPAPI.h"

class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;

// The fingerprint keys of the SKF families, one class per kind of key connection.
// The transports belong to the connection.

// HID keys on their own report channel; the listing can hand out user identifiers.
class FPAPI_SKFKey : public SKFKeyFPAPI {
  public:
    explicit FPAPI_SKFKey(BaseAPIEx_HIDKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;
    bool listKeepsDataRecords() const override { return true; }

    BaseAPIEx_HIDKey* m_baseAPI;
};

class FPAPI_SKFSPIKey : public SKFKeyFPAPI {
  public:
    explicit FPAPI_SKFSPIKey(BaseAPIEx_SPIKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;

    BaseAPIEx_SPIKey* m_baseAPI;
};

// Serial keys: every command goes through the channel once a key is set on it.
class FPAPI_SKFSerial : public SKFKeyFPAPI {
  public:
    explicit FPAPI_SKFSerial(BaseAPIEx_SerialFPModule* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;
    bool commandsUseChannel() const override { return true; }
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override;

    BaseAPIEx_SerialFPModule* m_baseAPI;
};

class FPAPI_SKFUKey : public SKFKeyFPAPI {
  public:
    explicit FPAPI_SKFUKey(BaseAPIEx_WBFKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override;

    BaseAPIEx_WBFKey* m_baseAPI;
};

// Keys behind a UART in the USB key: the first state exchange of a poll gets a second
// attempt.
class FPAPI_SKFUartUKey : public SKFKeyFPAPI {
  public:
    static constexpr uint32_t kVerifyRetryPauseMs = 100;

    explicit FPAPI_SKFUartUKey(BaseAPIEx_WBFKey* transport) : m_baseAPI(transport) {}

  protected:
    bool hasTransport() const override { return m_baseAPI != nullptr; }
    COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                        bool withChannel, KeyReply* reply) override;
    COSAPI_RET readState(void* device, const _cosDeviceContext* context, bool forVerify,
                         KeyReply* reply) override;
    COSAPI_RET output(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                      bool withChannel) override;
    COSAPI_RET input(void* device, const _cosDeviceContext* context, bool withChannel,
                     KeyReply* reply) override;

    BaseAPIEx_WBFKey* m_baseAPI;
};

#endif
