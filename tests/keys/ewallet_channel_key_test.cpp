/*
 * Plays the device's side of the DevAPI_HIDEWallet key exchange, using RSA keys generated at run
 * time. setCommCryptKey reads the device's modulus (80 4A) and a signature over it (80 4E), checks
 * that signature against the anchor modulus, then sends the channel key sealed under the device
 * key (80 7A). The channel byte in the last reply completes the exchange, and the transport's
 * m_curCryptParam then points at the agreed parameters. An empty key sends 80 7B and takes them
 * out of force. Scripted answers must follow this command order. EWalletClose adds a DeviceIo
 * handle whose closes are counted.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_RSA.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/EWalletFamilyValues.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;

// An RSA key pair made here: modulus and private exponent, big-endian, of equal length.
struct RsaPair {
    Bytes n;
    Bytes d;
};

// Writes one key parameter big-endian in exactly `size` bytes. A private exponent can be shorter
// than its modulus, and BN_bn2binpad then fills the front with zeros; a value too large for `size`
// makes it return -1 and fails the check. OpenSSL allocates the BIGNUM because `value` starts
// null, so it is freed here, wiped first.
Bytes bigNumber(EVP_PKEY* key, const char* name, size_t size) {
    BIGNUM* value = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &value), 1);
    Bytes bytes(size);
    EXPECT_EQ(BN_bn2binpad(value, bytes.data(), static_cast<int>(size)), static_cast<int>(size));
    BN_clear_free(value);
    return bytes;
}

RsaPair makePair(unsigned int bits) {
    // The bit count is a variadic argument that OpenSSL reads as size_t, so the cast is required:
    // an unsigned int there would be undefined behaviour.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free);
    EXPECT_NE(key, nullptr);
    return {bigNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, bits / 8),
            bigNumber(key.get(), OSSL_PKEY_PARAM_RSA_D, bits / 8)};
}

// An RSA signature is as long as the signer's modulus, so a 1024-bit signer gives 128 bytes.
// length passes that room in.
Bytes sign(const RsaPair& signer, const Bytes& message) {
    Bytes signature(signer.n.size());
    size_t length = signature.size();
    EXPECT_EQ(
        CommUtil_rsa_private_sig(signer.n.data(), signer.n.size(), signer.d.data(), signer.d.size(),
                                 message.data(), message.size(), signature.data(), &length),
        commutil::COMMUTIL_OK);
    return signature;
}

// The block as the device recovers it with its private key.
Bytes openOnDevice(const RsaPair& device, const Bytes& sealed) {
    // length goes in as the room available and comes out as the bytes recovered, to which the
    // block is then trimmed. The tests expect the full modulus length back, leading 00 included.
    Bytes block(sealed.size());
    size_t length = block.size();
    EXPECT_EQ(CommUtil_rsa_private_decrypt(device.n.data(), device.n.size(), device.d.data(),
                                           device.d.size(), sealed.data(), sealed.size(),
                                           block.data(), &length),
              commutil::COMMUTIL_OK);
    block.resize(length);
    return block;
}

// The four key pairs are shared by the whole suite because generating RSA keys is slow.
// EWalletClose inherits the suite functions, so they run again for it: the pointers deleted at the
// end of one suite are replaced before the next suite uses them.
class EWalletKeyExchange : public KeyTest {
  protected:
    static void SetUpTestSuite() {
        anchor = new RsaPair(makePair(1024));
        stranger = new RsaPair(makePair(1024));
        device1024 = new RsaPair(makePair(1024));
        device2048 = new RsaPair(makePair(2048));
    }
    static void TearDownTestSuite() {
        delete anchor;
        delete stranger;
        delete device1024;
        delete device2048;
    }

    // Called while `wallet` is being initialised, which happens for each test object. That works
    // because GoogleTest runs SetUpTestSuite, where the anchor is made, before it constructs the
    // first fixture.
    static DevAPI_HIDEWallet::Modulus anchorModulus() {
        DevAPI_HIDEWallet::Modulus modulus{};
        std::copy(anchor->n.begin(), anchor->n.end(), modulus.begin());
        return modulus;
    }

    // The device's answers up to the key block: its key and that key's signature.
    void presentKey(const Bytes& modulus, const RsaPair& signer) {
        script().push({KeyAnswer::reply(modulus), KeyAnswer::reply(sign(signer, modulus))});
    }

    // Queues a complete, correctly signed exchange and runs it. The parameter `device` is the RSA
    // pair and hides the fixture's device handle, hence this->device in the call. The script is
    // not reset here, so requests from earlier calls stay in the record.
    COSAPI_RET open(const Bytes& key, const RsaPair& device, uint8_t channelReply = 0x81) {
        presentKey(device.n, *anchor);
        script().push(KeyAnswer::reply({channelReply}));
        return wallet.setCommCryptKey(this->device, &ctx, key.data(), key.size());
    }

    // The data of the 80 7A command (after its five header bytes).
    Bytes sealedBlock() const {
        // Index 2 is the third request since the last reset(), after 80 4A and 80 4E. at() throws
        // if the exchange stopped before the key block.
        const auto requests = script().requests();
        const Bytes& apdu = requests.at(2).apdu;
        return Bytes(apdu.begin() + 5, apdu.end());
    }

    static RsaPair* anchor;
    static RsaPair* stranger;
    static RsaPair* device1024;
    static RsaPair* device2048;

    // Must stay ahead of `wallet`, which is constructed with its address.
    BaseAPIEx_HIDEWallet transport;
    DevAPI_HIDEWallet wallet{&transport, anchorModulus()};
    const Bytes key = counting(32);

    // counting(32) gives 30 up to 4F. No two of these bytes are equal, so a key copied to the
    // wrong offset or in the wrong order cannot compare equal.
    static Bytes counting(size_t n) {
        Bytes bytes(n);
        for (size_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<uint8_t>(0x30 + i);
        }
        return bytes;
    }
};

RsaPair* EWalletKeyExchange::anchor = nullptr;
RsaPair* EWalletKeyExchange::stranger = nullptr;
RsaPair* EWalletKeyExchange::device1024 = nullptr;
RsaPair* EWalletKeyExchange::device2048 = nullptr;

TEST_F(EWalletKeyExchange, KeyBlockReachesTheDeviceInItsLayout) {
    ASSERT_EQ(open(key, *device2048), cosret::OK);
    const auto requests = script().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(hexOf(requests[0].apdu), "80 4A 00 00 00");
    EXPECT_EQ(hexOf(requests[1].apdu), "80 4E 00 00 00");
    // The fifth header byte is the low byte of the data length: 256 bytes leave 00 here, while the
    // 128 bytes for a smaller device key leave 80.
    EXPECT_EQ(hexOf(Bytes(requests[2].apdu.begin(), requests[2].apdu.begin() + 5)),
              "80 7A 00 00 00");
    for (const KeyRequest& request : requests) {
        // The exchange itself travels in plain, since no channel key is in force until it has
        // succeeded.
        EXPECT_EQ(request.crypt, nullptr);
        EXPECT_EQ(request.cmdSet, "CMDSET_UKEY");
        EXPECT_EQ(request.framing.kind, "ewallet");
        EXPECT_EQ(request.framing.sendPrefix, (Bytes{'V', 'N', 'R', 'K'}));
        EXPECT_EQ(request.framing.channelPos, 4u);
        EXPECT_EQ(request.framing.reportSize, 64u);
    }
    const Bytes sealed = sealedBlock();
    ASSERT_EQ(sealed.size(), 256u);
    // The layout is 00, the key length, the key, then BB to the end. For a 32-byte key that puts
    // 20 at offset 1, the key at 2 to 33 and BB at 34 to 255.
    Bytes expected(256, 0xBB);
    expected[0] = 0x00;
    expected[1] = 32;
    std::copy(key.begin(), key.end(), expected.begin() + 2);
    EXPECT_EQ(openOnDevice(*device2048, sealed), expected);

    // The transport now enciphers under the agreed key, on the device's channel.
    ASSERT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);
    const CmdCryptParam& crypt = transport.m_cryptParam;
    // open() answers with channel byte 0x81 by default, and 0x41 is the value stored for it.
    EXPECT_EQ(crypt.m_channel, 0x41);
    EXPECT_EQ(Bytes(crypt.m_key.get(), crypt.m_key.get() + crypt.m_keyLen), key);
    EXPECT_EQ(crypt.m_modeLow, 2u);
    EXPECT_EQ(crypt.m_modeHigh, 2u);
    EXPECT_EQ(Bytes(crypt.m_iv.get(), crypt.m_iv.get() + crypt.m_ivLen),
              Bytes(std::begin(ewallet_family::kChannelIV), std::end(ewallet_family::kChannelIV)));
}

// A 1024-bit modulus takes a raw block of 128 bytes, so the layout is cut to its first 128. The
// 32-byte key still fits whole at offsets 2 to 33, with BB from 34 to 127.
TEST_F(EWalletKeyExchange, ASmallDeviceKeySealsTheBlocksFirstHalf) {
    ASSERT_EQ(open(key, *device1024), cosret::OK);
    const auto requests = script().requests();
    EXPECT_EQ(requests.at(2).apdu.at(4), 0x80);
    const Bytes block = openOnDevice(*device1024, sealedBlock());
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(block[1], 32);
    EXPECT_EQ(Bytes(block.begin() + 2, block.begin() + 34), key);
    EXPECT_EQ(block.back(), 0xBB);
}

// The signature is valid in itself but made by another key. Two requests mean that the modulus and
// signature were read and the 80 7A command was held back.
TEST_F(EWalletKeyExchange, AKeyNotSignedByTheAnchorSendsNoKeyBlock) {
    transport.m_curCryptParam = nullptr;
    presentKey(device2048->n, *stranger);
    EXPECT_EQ(wallet.setCommCryptKey(device, &ctx, key.data(), key.size()), cosret::CRYPTO_FAIL);
    EXPECT_EQ(script().requestCount(), 2u);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);

    // Nor one signed under the family's anchor, whose private half no test holds.
    script().reset();
    DevAPI_HIDEWallet family(&transport);
    presentKey(device2048->n, *anchor);
    EXPECT_EQ(family.setCommCryptKey(device, &ctx, key.data(), key.size()), cosret::CRYPTO_FAIL);
    EXPECT_EQ(script().requestCount(), 2u);
}

// The request count shows where each exchange stopped: 1 after the modulus, 2 after the signature,
// 3 after the key block. Replies of 257 bytes are one more than is accepted. Since no case may
// succeed, the transport needs no cleaning between them.
TEST_F(EWalletKeyExchange, BadDeviceRepliesLeaveTheChannelAsItWas) {
    struct Case {
        const char* name;
        std::vector<KeyAnswer> answers;
        COSAPI_RET expected;
        size_t requests;
    };
    // A device key of 200 bytes, properly signed: no raw RSA block fits it.
    const Bytes odd(200, 0x5A);
    const std::vector<Case> cases = {
        {"key longer than its buffer",
         {KeyAnswer::reply(Bytes(257, 1))},
         cosret::RECEIVE_DATA_INVALID,
         1},
        {"signature longer than its buffer",
         {KeyAnswer::reply(device2048->n), KeyAnswer::reply(Bytes(257, 1))},
         cosret::RECEIVE_DATA_INVALID,
         2},
        {"empty key",
         {KeyAnswer::reply(), KeyAnswer::reply(Bytes(128, 1))},
         cosret::ARGUMENTBAD,
         2},
        {"odd key size",
         {KeyAnswer::reply(odd), KeyAnswer::reply(sign(*anchor, odd))},
         cosret::ARGUMENTBAD,
         2},
        {"no channel byte",
         {KeyAnswer::reply(device2048->n), KeyAnswer::reply(sign(*anchor, device2048->n)),
          KeyAnswer::reply()},
         cosret::RECEIVE_DATA_INVALID,
         3},
        {"key refused",
         {KeyAnswer::reply(device2048->n), KeyAnswer::reply(sign(*anchor, device2048->n)),
          KeyAnswer::status(0x6A80)},
         cosret::OK,
         3},
    };
    for (const Case& c : cases) {
        script().reset();
        for (const KeyAnswer& answer : c.answers) {
            script().push(answer);
        }
        const COSAPI_RET ret = wallet.setCommCryptKey(device, &ctx, key.data(), key.size());
        // An expected value of OK stands for "some error, whichever": the refusal by status word
        // is only required not to look like success.
        if (c.expected == cosret::OK) {
            EXPECT_NE(ret, cosret::OK) << c.name;
        } else {
            EXPECT_EQ(ret, c.expected) << c.name;
        }
        EXPECT_EQ(script().requestCount(), c.requests) << c.name;
        EXPECT_EQ(transport.m_curCryptParam, nullptr) << c.name;
    }
}

// Lengths are tested at their limits: 31 and 129 are refused before a command goes out, 128 is
// accepted. The 128-byte key is sent to the 2048-bit device because the two leading bytes and the
// key need 130 bytes, more than a 128-byte block holds.
TEST_F(EWalletKeyExchange, KeysTheChannelCannotCarryAreRefusedBeforeAnyCommand) {
    const Bytes tooLong(129, 1);
    const Bytes tooShort(31, 1);
    EXPECT_EQ(wallet.setCommCryptKey(device, &ctx, tooLong.data(), tooLong.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(wallet.setCommCryptKey(device, &ctx, tooShort.data(), tooShort.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    const Bytes longest(128, 7);
    ASSERT_EQ(open(longest, *device2048), cosret::OK);
    EXPECT_EQ(transport.m_cryptParam.m_keyLen, 128u);
}

// The local state follows the device's answer. When the device refuses 80 7B, the key stays in
// force, so both sides still agree; only a successful reply drops it. A zero length and a null
// pointer both count as an empty key.
TEST_F(EWalletKeyExchange, AnEmptyKeyClosesTheChannel) {
    ASSERT_EQ(open(key, *device2048), cosret::OK);
    script().reset();
    script().push(KeyAnswer::status(0x6985));
    EXPECT_NE(wallet.setCommCryptKey(device, &ctx, key.data(), 0), cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);

    script().push(KeyAnswer::reply());
    EXPECT_EQ(wallet.setCommCryptKey(device, &ctx, key.data(), 0), cosret::OK);
    // There was no reset between the two attempts, so the refused 80 7B and the accepted one are
    // both listed.
    EXPECT_EQ(sent(), (std::vector<std::string>{"80 7B 00 00 00", "80 7B 00 00 00"}));
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(transport.m_cryptParam.m_keyLen, 0u);
    // Closing a plain channel asks the device all the same.
    script().push(KeyAnswer::reply());
    EXPECT_EQ(wallet.setCommCryptKey(device, &ctx, nullptr, 32), cosret::OK);
    EXPECT_EQ(script().requestCount(), 3u);
}

TEST_F(EWalletKeyExchange, RawCommandsGoOnTheChannelInForce) {
    const Bytes command = {0x01, 0x02, 0x03};
    unsigned char out[4] = {};
    unsigned long length = sizeof(out);
    // Queued answers go before the default, so open() below still gets its own three replies, and
    // the raw commands around it get AA BB.
    script().setDefault(KeyAnswer::raw({0xAA, 0xBB}));
    ASSERT_EQ(wallet.sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::OK);
    EXPECT_EQ(Bytes(out, out + length), (Bytes{0xAA, 0xBB}));
    ASSERT_EQ(open(key, *device2048), cosret::OK);
    // One byte of room for a two-byte reply. The command is sent all the same, and this refused
    // call is the last request examined below.
    length = 1;
    EXPECT_EQ(wallet.sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 1u);
    const auto requests = script().requests();
    EXPECT_EQ(requests.front().crypt, nullptr);
    EXPECT_EQ(requests.front().apdu, command);
    EXPECT_EQ(requests.back().crypt, &transport.m_cryptParam);
    EXPECT_EQ(requests.back().cmdSet, "CMDSET_BINSTREAM");
    EXPECT_EQ(wallet.sendCommand(device, &ctx, nullptr, 3UL, out, &length),
              cosret::BASEAPI_INVALID);
}

// A missing transport is reported by both calls before anything else. getDeviceInfo refuses even a
// request for no fields, flag 0.
TEST_F(EWalletKeyExchange, GuardsComeFirst) {
    DevAPI_HIDEWallet orphan(nullptr);
    EXPECT_EQ(orphan.setCommCryptKey(device, &ctx, key.data(), key.size()),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.uninitdevice(device, &ctx), cosret::BASEAPI_INVALID);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(wallet.getDeviceInfo(device, &ctx, 0, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(wallet.getDeviceInfo(device, &ctx, 0x8, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(script().requestCount(), 0u);
}

// A DeviceIo type that only counts its closes, so that a test can see the handle go.
constexpr _DEV_DEVTYPE kCountingType = 0x6E;
// The device type is made of plain function pointers that carry no test object, so the count has
// to be global. SetUp sets it back to zero.
int g_closes = 0;

// The address only serves as a non-null handle; countingClose ignores it.
DEVIO_RET countingConnect(const char*, void*, void** handle) {
    *handle = &g_closes;
    return devio::OK;
}

DEVIO_RET countingClose(void*, void*) {
    ++g_closes;
    return devio::OK;
}

// Registers the counting type and connects through it, giving each test a real DeviceIo handle.
// TearDown removes the type but does not close the handle, so each test has to release it through
// uninitdevice.
class EWalletClose : public EWalletKeyExchange {
  protected:
    void SetUp() override {
        EWalletKeyExchange::SetUp();
        const DevFuncList list{nullptr, countingConnect, countingClose, nullptr, nullptr};
        ASSERT_EQ(DeviceIo_AddUserDeviceType(kCountingType, &list), devio::OK);
        DeviceIoEnumElement element{kCountingType, "wallet"};
        ASSERT_EQ(DeviceIo_Connect_Ex(&element, nullptr, &handle), devio::OK);
        g_closes = 0;
    }
    void TearDown() override {
        // The registration is not tied to the fixture object, and the next test's SetUp adds the
        // same type number again, so it has to be removed here.
        DeviceIo_DeleteUserDeviceType(kCountingType);
        EWalletKeyExchange::TearDown();
    }

    DeviceIoHandle* handle = nullptr;
};

// uninitdevice must do both things: report that the device refused 80 7B, and still close the
// handle exactly once. Stopping at the error would leak the handle.
TEST_F(EWalletClose, AFailedChannelCloseStillReleasesTheHandle) {
    ASSERT_EQ(open(key, *device2048), cosret::OK);
    script().reset();
    script().push(KeyAnswer::status(0x6985));
    EXPECT_NE(wallet.uninitdevice(handle, &ctx), cosret::OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 7B 00 00 00"});
    EXPECT_EQ(g_closes, 1);
}

// With no key in force uninitdevice skips 80 7B, unlike setCommCryptKey with an empty key, which
// sends it even on a plain channel.
TEST_F(EWalletClose, APlainChannelClosesWithoutACommand) {
    EXPECT_EQ(wallet.uninitdevice(handle, &ctx), cosret::OK);
    EXPECT_EQ(script().requestCount(), 0u);
    EXPECT_EQ(g_closes, 1);
}

}  // namespace
