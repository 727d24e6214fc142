/*
 * Agrees a channel key with the device and sends the caller's commands through the channel this
 * opens. setCommCryptKey checks its input and turns to openChannel or closeChannel; openChannel
 * gets the signed device key through readDeviceKey and sends the caller's key sealed under it.
 * They share two transport members: m_cryptParam holds mode, vector and key, and m_curCryptParam
 * points to it once a channel is open and is set to null by closeChannel. plainApdu passes no
 * channel parameter, while sendCommand hands on m_curCryptParam, so the channel must be opened
 * before a command that relies on it.
 */
#include "COSAPI/devices/DevAPI_HIDEWallet.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_RSA.h"
#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/devices/EWalletFamilyValues.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCla = 0x80;
constexpr unsigned char kInsDeviceKey = 0x4A;
constexpr unsigned char kInsKeySignature = 0x4E;
constexpr unsigned char kInsSetKey = 0x7A;
constexpr unsigned char kInsClose = 0x7B;

// Must not be less than kMaxReply: openChannel encrypts as many bytes of the block as the modulus
// has, and readBounded lets a modulus of up to 256 bytes through.
constexpr unsigned long kBlockSize = 256;
constexpr unsigned char kFiller = 0xBB;
// Taken off the first reply byte of the key command to get the channel byte: a reply of 0x41 gives
// 0x01.
constexpr unsigned char kChannelOffset = 0x40;
// AES-256-CBC as the e-wallet transport reads the mode word.
constexpr uint32_t kModeLow = 2;
constexpr uint32_t kModeHigh = 2;

// The result has 128 elements, so the family's modulus must not have more; a shorter one would
// leave zeros at the end.
DevAPI_HIDEWallet::Modulus familyAnchor() {
    DevAPI_HIDEWallet::Modulus anchor{};
    std::copy(std::begin(ewallet_family::kTrustAnchorModulus),
              std::end(ewallet_family::kTrustAnchorModulus), anchor.begin());
    return anchor;
}

// Mode and fixed vector of the channel; the key is set once the device took it.
void prepareChannel(CmdCryptParam& crypt) {
    crypt.m_modeLow = kModeLow;
    crypt.m_modeHigh = kModeHigh;
    // The buffer is made once and kept for later openings; the trailing parentheses zero it, so
    // the bytes behind the vector are defined.
    if (!crypt.m_iv) {
        crypt.m_iv.reset(new unsigned char[BaseAPIEx_HIDKey::kKeyBufferSize]());
    }
    std::copy(std::begin(ewallet_family::kChannelIV), std::end(ewallet_family::kChannelIV),
              crypt.m_iv.get());
    crypt.m_ivLen = sizeof(ewallet_family::kChannelIV);
}

// The key block: 0x00, the key's length, the key, filler.
void buildKeyBlock(const unsigned char* key, unsigned long length, unsigned char* block) {
    // The filler goes in first and is then overwritten. A 32-byte key gives 0x00, 0x20, the key in
    // bytes 2 to 33 and 0xBB in bytes 34 to 255. The length must not exceed 254, which the kMaxKey
    // check ensures.
    std::fill(block, block + kBlockSize, kFiller);
    block[0] = 0x00;
    block[1] = static_cast<unsigned char>(length & 0xFF);
    std::copy(key, key + length, block + 2);
}

}  // namespace

DevAPI_HIDEWallet::DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet* transport)
    : DevAPI_HIDEWallet(transport, familyAnchor()) {}

DevAPI_HIDEWallet::DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet* transport, const Modulus& anchor)
    : InfoLessDevAPI(transport), m_parser(new RecvParser_SKF()), m_anchor(anchor) {}

COSAPI_RET DevAPI_HIDEWallet::memberCheck() const {
    return cosret::checkObjects(m_baseAPI, m_parser);
}

COSAPI_RET DevAPI_HIDEWallet::plainApdu(void* dev, const _cosDeviceContext* ctx,
                                        const KeyApdu& apdu, KeyReply* reply) {
    // The caller's command is const, so a copy is changed; the flag is set for each exchange
    // command, whatever expect or carry put there.
    KeyApdu readable = apdu;
    readable.readsData = true;
    const COSAPI_RET ret = keyExchange<CmdSet_UKey, ProtocalParam_HIDEWallet>(
        m_baseAPI, dev, ctx, nullptr, readable, reply);
    // A transport error comes first, because the status word only counts after a completed
    // exchange.
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply->sw);
}

// The close command is sent only while a channel parameter is set, and before the base class call,
// since it still needs the handle. If the device refuses and the release succeeds, the refusal is
// returned; if both fail, the refusal still wins.
COSAPI_RET DevAPI_HIDEWallet::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    KeyReply reply;
    const COSAPI_RET closed =
        m_baseAPI->m_curCryptParam == nullptr
            ? cosret::OK
            : plainApdu(dev, ctx, KeyApdu::expect(kCla, kInsClose, 0x00, false), &reply);
    const COSAPI_RET released = DevAPI::uninitdevice(dev, ctx);
    return closed != cosret::OK ? closed : released;
}

// The closing case is tested before the range, otherwise a length of 0 would end as ARGUMENTBAD.
// Lengths of 31 and 129 are refused, 32 and 128 pass.
COSAPI_RET DevAPI_HIDEWallet::setCommCryptKey(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* key, unsigned long length) {
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (key == nullptr || length == 0) {
        return closeChannel(dev, ctx);
    }
    if (length < kMinKey || length > kMaxKey) {
        return cosret::ARGUMENTBAD;
    }
    return openChannel(dev, ctx, key, length);
}

COSAPI_RET DevAPI_HIDEWallet::closeChannel(void* dev, const _cosDeviceContext* ctx) {
    KeyReply reply;
    const COSAPI_RET ret =
        plainApdu(dev, ctx, KeyApdu::expect(kCla, kInsClose, 0x00, false), &reply);
    // The local state follows the device: after a refusal both pointer and key stay, so later
    // commands are still enciphered. The pointer goes first, so it does not refer to a wiped key.
    if (ret == cosret::OK) {
        m_baseAPI->m_curCryptParam = nullptr;
        m_baseAPI->m_cryptParam.wipeKey();
    }
    return ret;
}

COSAPI_RET DevAPI_HIDEWallet::readBounded(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char ins, protocol::Bytes& data) {
    KeyReply reply;
    const COSAPI_RET ret = plainApdu(dev, ctx, KeyApdu::expect(kCla, ins, 0x00, true), &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.data.size() > kMaxReply) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    data = std::move(reply.data);
    return cosret::OK;
}

// The signature is read only after the key arrived and is checked over the modulus bytes as
// received. The modulus is filled in before that check, so a caller may use it only when the
// result is OK.
COSAPI_RET DevAPI_HIDEWallet::readDeviceKey(void* dev, const _cosDeviceContext* ctx,
                                            protocol::Bytes& modulus) {
    protocol::Bytes signature;
    COSAPI_RET ret = readBounded(dev, ctx, kInsDeviceKey, modulus);
    if (ret == cosret::OK) {
        ret = readBounded(dev, ctx, kInsKeySignature, signature);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return COSCommon_CommUtilRetConvert(
        CommUtil_rsa_public_verify(m_anchor.data(), m_anchor.size(), modulus.data(), modulus.size(),
                                   signature.data(), signature.size()));
}

COSAPI_RET DevAPI_HIDEWallet::openChannel(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* key, unsigned long length) {
    protocol::Bytes modulus;
    COSAPI_RET ret = readDeviceKey(dev, ctx, modulus);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdCryptParam& crypt = m_baseAPI->m_cryptParam;
    prepareChannel(crypt);
    unsigned char block[kBlockSize];
    unsigned char sealed[kBlockSize];
    size_t sealedLength = sizeof(sealed);
    buildKeyBlock(key, length, block);
    // Only modulus.size() bytes of the block go in: with a 128-byte modulus these are bytes 0 to
    // 127. sealedLength starts as the room in the output and afterwards is the length the APDU
    // carries.
    ret = COSCommon_CommUtilRetConvert(CommUtil_rsa_public_encrypt(
        modulus.data(), modulus.size(), block, modulus.size(), sealed, &sealedLength));
    // Wiped before the result is looked at, so the clear key leaves the stack on failure too.
    // OPENSSL_cleanse is not optimised away as a plain memset may be.
    OPENSSL_cleanse(block, sizeof(block));
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = plainApdu(dev, ctx, KeyApdu::carry(kCla, kInsSetKey, 0x00, sealed, sealedLength),
                        &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The channel byte comes from the first reply byte, so a success without data cannot open a
    // channel.
    if (reply.data.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    crypt.m_modeLow = kModeLow;
    crypt.m_modeHigh = kModeHigh;
    crypt.m_channel = static_cast<unsigned char>(reply.data[0] - kChannelOffset);
    if (!crypt.m_key) {
        crypt.m_key.reset(new unsigned char[BaseAPIEx_HIDKey::kKeyBufferSize]());
    }
    // The buffer holds kMaxKey bytes and nothing is checked here: the bound on the length comes
    // from setCommCryptKey.
    std::memcpy(crypt.m_key.get(), key, length);
    crypt.m_keyLen = length;
    // Set last, so sendCommand meets the parameter only when mode, vector, channel byte and key
    // are complete.
    m_baseAPI->m_curCryptParam = &crypt;
    return cosret::OK;
}

// PassArgs takes the arguments out of the list before va_end ends it. The null test on m_baseAPI
// is needed because m_curCryptParam is read before passThroughOn is entered.
COSAPI_RET DevAPI_HIDEWallet::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    ProtocalParam_HIDEWallet param;
    // The caller's bytes go through the channel once one is open.
    return wbf_module::passThroughOn<CmdSet_BinStream>(
        m_baseAPI, &param, dev, ctx, args,
        m_baseAPI != nullptr ? m_baseAPI->m_curCryptParam : nullptr);
}
