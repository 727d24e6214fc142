/*
 * Checks the wallet transport over 64-byte HID reports, in the clear and under a channel key. A
 * command goes out behind a signature, a channel byte and a two-byte length, and the emulated
 * wallet's handler makes the answer. Plain commands use channel D0 or C0; the transport keeps the
 * current one in m_plainChannel and changes it when the wallet refuses, so one command's switch
 * holds for the next. Enciphered frames carry a length and filler of their own inside the blocks.
 * The fixtures differ in the channel the wallet takes and in its handler.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "tests/unit/transport/HidTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// AES-256-CBC without padding, as the wallet runs it.
Bytes walletCipher(const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                      encrypt ? 1 : 0);
    // The tests build and inspect the filler themselves. With OpenSSL's padding on, deciphering
    // would strip it and enciphering would add more. Input therefore has to be whole blocks of 16
    // bytes, and the result is as long as the input.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(in.size() + 16);
    int n = 0;
    int tail = 0;
    EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

emu::HidReportLayout walletLayout(uint8_t channel) {
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.channelByte = channel;
    return layout;
}

// A report of the wallet that refuses the channel.
Bytes refusal() {
    // BF stands where the channel byte would be, with a length of zero behind it.
    Bytes report = hex("564E524B BF 0000");
    report.resize(64, 0);
    return report;
}

class EWalletTest : public hidtest::HidTest {
  protected:
    explicit EWalletTest(uint8_t channel = 0xD0) : HidTest(walletLayout(channel)) {}

    // A null crypt sends the data in the clear. The answer is filled whatever the return code, so
    // a test has to check the code before it relies on the bytes.
    COSAPI_RET stream(const Bytes& data, Bytes* answer = nullptr,
                      const CmdCryptParam* crypt = nullptr) {
        CmdSet_BinStream command;
        command.compose(data.data(), data.size());
        CmdSet_BinStream reply;
        reply.resetInData();
        ProtocalParam_HIDEWallet param;
        COSAPI_RET ret =
            transport.sendCommand(device(), &ctx, crypt, nullptr, &param, &command, &reply);
        if (answer != nullptr) {
            *answer = replyData(reply);
        }
        return ret;
    }

    // One transport serves a whole test, so a channel switched by one command is still set for the
    // next.
    BaseAPIEx_HIDEWallet transport;
};

TEST_F(EWalletTest, APlainCommandGoesOutInOneReportOnChannelD0) {
    Bytes answer;
    ASSERT_EQ(stream(pattern(10), &answer), cosret::OK);
    EXPECT_EQ(answer, pattern(10));
    const std::vector<emu::HostCall> writes = devicetest::callsIn(*link, devdir::WRITE);
    ASSERT_EQ(writes.size(), 1u);
    // Signature, channel, then the length with its high byte first: 000A for ten bytes.
    Bytes expected = hex("564E524B D0 000A");
    const Bytes data = pattern(10);
    expected.insert(expected.end(), data.begin(), data.end());
    expected.resize(64, 0);
    EXPECT_EQ(writes[0].out, expected);
    EXPECT_EQ(writes[0].control.operation, 5u);
    EXPECT_EQ(firmware.badReports(), 0u);
}

// A timeout switched off and one of 7000 must both reach the line as enabled with the value 0. The
// log is not cleared in between, so the loop checks the calls of both commands.
TEST_F(EWalletTest, TheWalletsOwnTimeoutHoldsWhateverTheCallerSet) {
    ctx.timeoutEnabled = 0;
    ASSERT_EQ(stream(pattern(100)), cosret::OK);
    ctx.timeoutEnabled = 1;
    ctx.timeout = 7000;
    ASSERT_EQ(stream(pattern(3)), cosret::OK);
    for (const emu::HostCall& call : devicetest::exchangeCalls(*link)) {
        EXPECT_EQ(call.control.timeoutEnabled, 1u);
        EXPECT_EQ(call.control.timeout, 0u);
    }
}

TEST_F(EWalletTest, AReplyThatLiesAboutItsLengthIsRefused) {
    // The remainder is 3,392, which fits the two-byte length field. The wallet announces that many
    // bytes for a four-byte command, and a read into a 16-byte buffer has to fail on the announced
    // length.
    firmware.announceLength(200000 % 65536);
    ProtocalParam_HIDEWallet param;
    unsigned char buffer[16] = {};
    unsigned long length = sizeof(buffer);
    const Bytes data = pattern(4);
    ASSERT_EQ(transport.write_report(device(), &ctx, nullptr, &param, data.data(), data.size()),
              cosret::OK);
    EXPECT_EQ(transport.read_report(device(), &ctx, nullptr, &param, buffer, &length),
              cosret::BUFFER_TOO_SMALL);
    // A silent wallet: the reads time out.
    handler = [](const Bytes&) { return std::nullopt; };
    link->clear();
    EXPECT_EQ(stream(pattern(4)), cosret::DEV_TIMEOUT);
}

// A wallet that takes its plain commands on channel C0 only.
class EWalletC0Test : public EWalletTest {
  protected:
    EWalletC0Test() : EWalletTest(0xC0) {}
};

TEST_F(EWalletC0Test, ARefusedChannelIsSwitchedOnceAndStaysSwitched) {
    link->queueAtNextWrite({refusal()});
    Bytes answer;
    ASSERT_EQ(stream(pattern(5), &answer), cosret::OK);
    EXPECT_EQ(answer, pattern(5));
    const std::vector<emu::HostCall> writes = devicetest::callsIn(*link, devdir::WRITE);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].out[4], 0xD0);
    EXPECT_EQ(writes[1].out[4], 0xC0);
    // From byte 5 on the two writes match: the resend changes the channel byte and repeats the
    // length and data.
    EXPECT_EQ(Bytes(writes[0].out.begin() + 5, writes[0].out.end()),
              Bytes(writes[1].out.begin() + 5, writes[1].out.end()));
    EXPECT_EQ(transport.m_plainChannel, 0xC0);
    // Two refusals end the command; the channel stays switched for the next.
    link->clear();
    // The transport is on C0 from the command above. The first refusal moves it to D0 and the
    // second ends the command without another switch, so D0 is what remains. Calling the switch by
    // hand then turns D0 back into C0.
    link->queueAtNextWrite({refusal(), refusal()});
    EXPECT_EQ(stream(pattern(5)), cosret::COMMAND_INVALID);
    EXPECT_EQ(transport.m_plainChannel, 0xD0);
    EXPECT_EQ(transport.switchPalinChannelID(), cosret::OK);
    EXPECT_EQ(transport.m_plainChannel, 0xC0);
}

// A write that fails, even with the code of a refusal, is no answer of the wallet: it
// ends the command and leaves the channel as it was.
TEST_F(EWalletC0Test, AFailedWriteLeavesTheChannelAlone) {
    // A real refusal is a report read after a write that worked; here the write call itself fails
    // with the same code. The caller sees COMMAND_INVALID either way, but there is no switch and
    // no second write.
    link->failNextCall(devio::COMMAND_INVALID, devdir::WRITE);
    EXPECT_EQ(stream(pattern(5)), cosret::COMMAND_INVALID);
    EXPECT_EQ(transport.m_plainChannel, 0xD0);
    EXPECT_EQ(devicetest::callsIn(*link, devdir::WRITE).size(), 1u);
}

// The wallet with an agreed channel key: it deciphers each frame, echoes its data
// enciphered and checks the blocks.
class EWalletKeyTest : public EWalletTest {
  protected:
    EWalletKeyTest() : EWalletTest(0x5A) {
        key = pattern(32, 3);
        iv = pattern(16, 40);
        crypt.m_key.reset(new unsigned char[128]());
        crypt.m_iv.reset(new unsigned char[128]());
        std::copy(key.begin(), key.end(), crypt.m_key.get());
        std::copy(iv.begin(), iv.end(), crypt.m_iv.get());
        crypt.m_keyLen = 32;
        crypt.m_ivLen = 16;
        crypt.m_channel = 0x5A;
        // Keeps the deciphered frame in plainSeen for the test to inspect. Both directions start
        // from the same agreed IV for every frame, so no frame depends on the one before it.
        handler = [this](const Bytes& frame) -> std::optional<Bytes> {
            plainSeen = walletCipher(key, iv, frame, false);
            return walletCipher(key, iv, plainSeen, true);
        };
    }

    Bytes key;
    Bytes iv;
    Bytes plainSeen;
    CmdCryptParam crypt;
};

// A frame is two length bytes, the data and filler up to a multiple of 16, with each filler byte
// holding the filler's count. One byte of data takes 3, so 13 bytes of 0D follow. Fourteen fill a
// block exactly and get no filler at all; fifteen make 17, which grows to 32 with 15 bytes of 0F.
TEST_F(EWalletKeyTest, BlocksCarryLengthDataAndFiller) {
    const struct {
        size_t n;
        size_t block;
    } cases[] = {{14, 16}, {15, 32}, {30, 32}, {1, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Bytes answer;
        ASSERT_EQ(stream(pattern(c.n), &answer, &crypt), cosret::OK);
        EXPECT_EQ(answer, pattern(c.n));
        ASSERT_EQ(plainSeen.size(), c.block);
        EXPECT_EQ(plainSeen[0] << 8 | plainSeen[1], static_cast<int>(c.n));
        EXPECT_EQ(Bytes(plainSeen.begin() + 2, plainSeen.begin() + 2 + c.n), pattern(c.n));
        const size_t fill = c.block - 2 - c.n;
        EXPECT_EQ(Bytes(plainSeen.end() - fill, plainSeen.end()),
                  Bytes(fill, static_cast<unsigned char>(fill)));
    }
    EXPECT_EQ(stream({}, nullptr, &crypt), cosret::ARGUMENTBAD);
}

TEST_F(EWalletKeyTest, LittleEndianApdusStayPlain) {
    // This handler deciphers nothing, so the test passes only if the frame arrives in the clear
    // although a key record is given. The added 9000 ends up in m_sw, and the echoed command, with
    // its 0010 written as 1000, is the reply data.
    handler = [](const Bytes& frame) -> std::optional<Bytes> {
        Bytes reply = frame;
        reply.insert(reply.end(), {0x90, 0x00});
        return reply;
    };
    CmdSet_UKeyEx_LittleEndian command;
    command.compose(0x80, 0x01, 0x02, 0x03, 0x10ul);
    CmdSet_UKeyEx_LittleEndian reply;
    reply.resetInData();
    ProtocalParam_HIDEWallet param;
    ASSERT_EQ(transport.sendCommand(device(), &ctx, &crypt, nullptr, &param, &command, &reply),
              cosret::OK);
    EXPECT_EQ(ToHex(replyData(reply)), "80010203001000");
    EXPECT_EQ(reply.m_sw, 0x9000);
}

TEST_F(EWalletKeyTest, BlocksThatDoNotDecipherAreRefused) {
    const Bytes k = key;
    const Bytes v = iv;
    struct Case {
        const char* what;
        Bytes plain;
    };
    // Both blocks decipher without trouble and fail on their content. In the first, 0020 claims 32
    // bytes where only 14 follow the length. In the second, three bytes of data leave 16 - 2 - 3 =
    // 11 for filler, so each filler byte would have to be 0B, not 0A.
    const Case cases[] = {
        {"length beyond the block", join(hex("0020"), Bytes(14, 0x0E))},
        {"wrong filler", join(hex("0003 AABBCC"), Bytes(11, 0x0A))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes block = walletCipher(k, v, c.plain, true);
        unsigned char out[64];
        unsigned long length = sizeof(out);
        EXPECT_EQ(CmdProtocal_HIDEWallet::decryptData(k.data(), v.data(), block.data(),
                                                      block.size(), out, &length),
                  cosret::RECEIVE_DATA_INVALID);
    }
    unsigned long length = 0;
    EXPECT_EQ(
        CmdProtocal_HIDEWallet::decryptData(k.data(), v.data(), k.data(), 0, nullptr, &length),
        cosret::ARGUMENTBAD);
}

// The cipher reads 32 key and 16 IV bytes, and the family's key buffers hold 128: a
// record holding fewer, or claiming more, is refused before anything is read from it or
// sent. Each record's buffers really hold what it claims, since the record wipes that
// many bytes when it goes.
TEST_F(EWalletKeyTest, KeyRecordsTheCipherCannotUseAreRefused) {
    constexpr unsigned long kLonger = CmdProtocal_HIDEWallet::kKeyBufferSize + 1;
    const struct {
        unsigned long keyLen;
        unsigned long ivLen;
    } cases[] = {{16, 16}, {31, 16}, {32, 15}, {0, 0}, {kLonger, 16}, {32, kLonger}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyLen) + " key, " + std::to_string(c.ivLen) + " IV bytes");
        CmdCryptParam record;
        // One byte more than claimed, so even the record with lengths of zero has buffers and is
        // refused for its lengths.
        record.m_key.reset(new unsigned char[c.keyLen + 1]());
        record.m_iv.reset(new unsigned char[c.ivLen + 1]());
        record.m_keyLen = c.keyLen;
        record.m_ivLen = c.ivLen;
        record.m_channel = 0x5A;
        EXPECT_EQ(stream(pattern(4), nullptr, &record), cosret::ARGUMENTBAD);
    }
    EXPECT_TRUE(devicetest::callsIn(*link, devdir::WRITE).empty());
}

}  // namespace
