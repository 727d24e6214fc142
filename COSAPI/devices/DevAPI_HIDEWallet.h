#ifndef COSAPI_DEVICES_DEVAPI_HIDEWALLET_H
#define COSAPI_DEVICES_DEVAPI_HIDEWALLET_H

#include <array>
#include <memory>

#include "COSAPI/devices/InfoLessDevAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// Device interface of the HID e-wallet and its channel key exchange. The device's RSA
// key (80 4A) must carry a PKCS #1 v1.5 SHA-256 signature (80 4E) under the trust
// anchor; the caller's channel key then goes to the device in a 256-byte block
// (0x00, key length, key, 0xBB filler) of which the first modulus-length bytes are
// encrypted with raw RSA under the device key (80 7A): the device takes the block
// without padding, and the leading zero keeps it below the modulus. From then on the
// transport enciphers every command sent with its channel parameter (AES-256-CBC under
// the fixed vector of EWalletFamilyValues.h); 80 7B makes the device drop the key.
// Every exchange command goes in plain as a short APDU.
class DevAPI_HIDEWallet : public InfoLessDevAPI<BaseAPIEx_HIDEWallet> {
  public:
    using Modulus = std::array<unsigned char, 128>;
    static constexpr unsigned long kMaxReply = 256;
    // The cipher reads 32 key bytes; the transport's key buffer holds 128.
    static constexpr unsigned long kMinKey = 32;
    static constexpr unsigned long kMaxKey = BaseAPIEx_HIDKey::kKeyBufferSize;

    // Device keys are accepted under the family's trust anchor.
    explicit DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet* transport);
    // Device keys are accepted under `anchor` only.
    DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet* transport, const Modulus& anchor);
    ~DevAPI_HIDEWallet() override = default;
    DevAPI_HIDEWallet(const DevAPI_HIDEWallet&) = delete;
    DevAPI_HIDEWallet& operator=(const DevAPI_HIDEWallet&) = delete;

    // Tells the device to drop an agreed key, then closes the handle even when the device
    // refused: the connection ends all the same. The refusal is returned first.
    COSAPI_RET uninitdevice(void* dev, const _cosDeviceContext* ctx) override;
    // A key of kMinKey to kMaxKey bytes opens the channel (others are ARGUMENTBAD before
    // anything is sent); a null key or a zero length closes it. A failure leaves the
    // channel as it was.
    COSAPI_RET setCommCryptKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                               unsigned long length) override;
    // Further arguments: command, length, reply, reply length; sent on the channel.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  private:
    COSAPI_RET memberCheck() const;
    // One exchange command in plain, the reply emptied first; the status word mapped.
    COSAPI_RET plainApdu(void* dev, const _cosDeviceContext* ctx, const KeyApdu& apdu,
                         KeyReply* reply);
    COSAPI_RET closeChannel(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET openChannel(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                           unsigned long length);
    // The device's modulus, once its signature is checked under the anchor.
    COSAPI_RET readDeviceKey(void* dev, const _cosDeviceContext* ctx, protocol::Bytes& modulus);
    // A reply of at most kMaxReply bytes.
    COSAPI_RET readBounded(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                           protocol::Bytes& data);

    std::unique_ptr<RecvParser_SKF> m_parser;
    Modulus m_anchor;
};

#endif
