/*
 * Checks the PIN calls of a key object byte for byte against a scripted device. Each test queues
 * replies, makes the call, then compares the APDUs sent with ones built here from the same PIN and
 * challenge. Verifying, changing and unlocking each take two exchanges, the challenge first and
 * the command second, so their replies must be queued in that order. Where arguments are refused,
 * the request count shows that nothing was sent.
 */
#include <cstring>

#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// Eight bytes, as the last byte of the challenge request asks. verifyPin encrypts them, while a
// PIN change feeds them into the MAC.
const Bytes kChallenge = counting(8, 0x51);

// A PIN change as the key expects it: `header` (CLA INS P1 P2), application 0x1234,
// the new PIN's block under the authorising PIN's key, and the MAC.
Bytes pinChange(const Bytes& header, const std::string& authPin, const std::string& newPin) {
    Bytes newBlock = bytesOf(newPin);
    // The block is 16 bytes whatever the PIN's length, so the count in front is fixed at 0x10
    // 0x00, low byte first. With 0x80 and 13 zeros the plaintext is 2 + 16 + 1 + 13 = 32 bytes,
    // two whole SM4 blocks.
    newBlock.resize(16, 0);
    const Bytes plain = concat({{0x10, 0x00}, newBlock, {0x80}, Bytes(13, 0)});
    const Bytes cryptogram = sm4("SM4-ECB", pinKeyOf(authPin), {}, plain);
    // The MAC covers the header with Lc 38, the 34 data bytes, 0x80 and six zeros.
    const Bytes macInput =
        concat({header, {0x00, 0x00, 0x26, 0x12, 0x34}, cryptogram, {0x80}, Bytes(6, 0)});
    // Lc 38 already counts the MAC: 2 application bytes, 32 of cryptogram and 4 of MAC. The input
    // is 4 + 5 + 32 + 1 + 6 = 48 bytes, three whole blocks.
    const Bytes mac = cbcMac(pinKeyOf(authPin), kChallenge, macInput);
    return concat({header, {0x00, 0x00, 0x26, 0x12, 0x34}, cryptogram, mac});
}

TEST_F(SKFKeyTest, VerifyPinAnswersTheChallengeUnderThePinKey) {
    for (const std::string pin : {"", "1234", "0123456789abcdef"}) {
        // Without the reset, the APDUs of earlier rounds would still be listed and the count of
        // two below would fail.
        script().reset();
        script().push({KeyAnswer::reply(kChallenge), KeyAnswer::reply()});
        // An empty PIN still has an address.
        const auto* text = reinterpret_cast<const unsigned char*>(pin.c_str());
        ASSERT_EQ(key.verifyPin(device, &ctx, 1, 0x1234, text, pin.size()), cosret::OK) << pin;
        // 2 + 8 + 1 + 5 = 16 bytes, a single SM4 block, so Lc is 0x12: two application bytes and
        // 16 of cryptogram.
        const Bytes plain = concat({{0x08, 0x00}, kChallenge, {0x80}, Bytes(5, 0)});
        const Bytes expected = concat({{0x80, 0x18, 0x00, 0x01, 0x00, 0x00, 0x12, 0x12, 0x34},
                                       sm4("SM4-ECB", pinKeyOf(pin), {}, plain)});
        ASSERT_EQ(apdus().size(), 2u) << pin;
        EXPECT_EQ(hexOf(apdus()[0]), "80 50 00 00 00 00 08") << pin;
        EXPECT_EQ(hexOf(apdus()[1]), hexOf(expected)) << pin;
    }
}

TEST_F(SKFKeyTest, VerifyPinFailures) {
    const Bytes pin17 = bytesOf("0123456789abcdefX");
    EXPECT_EQ(key.verifyPin(device, &ctx, 1, 1, pin17.data(), pin17.size()),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.verifyPin(device, &ctx, 2, 1, pin17.data(), 4), cosret::ARGUMENTBAD);
    // A null pointer is refused even with length 0, whereas an empty PIN that has an address is
    // accepted.
    EXPECT_EQ(key.verifyPin(device, &ctx, 1, 1, nullptr, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    // Too few random bytes: no answer is sent.
    script().push(KeyAnswer::reply(counting(7)));
    EXPECT_EQ(key.verifyPin(device, &ctx, 1, 1, pin17.data(), 4), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(script().requestCount(), 1u);
    // The key's verdict is the result.
    script().push({KeyAnswer::reply(kChallenge), KeyAnswer::status(0x63C3)});
    EXPECT_EQ(key.verifyPin(device, &ctx, 1, 1, pin17.data(), 4), cosret::DEV_PIN_VERIFY_FAIL);
}

TEST_F(SKFKeyTest, ChangeAndUnlockCarryTheNewPinAndTheMac) {
    script().push({KeyAnswer::reply(kChallenge), KeyAnswer::reply()});
    ASSERT_EQ(key.changePin(device, &ctx, 1, 0x1234, u8(bytesOf("old-pin")), 7,
                            u8(bytesOf("new-pin-1")), 9),
              cosret::OK);
    script().push({KeyAnswer::reply(kChallenge), KeyAnswer::reply()});
    ASSERT_EQ(key.unlockPin(device, &ctx, 0x1234, u8(bytesOf("admin")), 5,
                            u8(bytesOf("0123456789abcdef")), 16),
              cosret::OK);
    // The script is not reset between the two calls, so entries 0 and 1 come from changePin, 2 and
    // 3 from unlockPin. Each call fetches its own challenge.
    const std::vector<Bytes> sentApdus = apdus();
    ASSERT_EQ(sentApdus.size(), 4u);
    EXPECT_EQ(hexOf(sentApdus[0]), "80 50 00 00 00 00 08");
    EXPECT_EQ(hexOf(sentApdus[1]),
              hexOf(pinChange({0x84, 0x16, 0x00, 0x01}, "old-pin", "new-pin-1")));
    EXPECT_EQ(hexOf(sentApdus[2]), "80 50 00 00 00 00 08");
    // P2 is 0 here because unlockPin takes no PIN type; changePin sends its type argument, 1, in
    // that place.
    EXPECT_EQ(hexOf(sentApdus[3]),
              hexOf(pinChange({0x84, 0x1A, 0x00, 0x00}, "admin", "0123456789abcdef")));
}

TEST_F(SKFKeyTest, PinChangesRefuseBeforeAnyExchange) {
    const Bytes pin = bytesOf("1234");
    const Bytes pin17 = bytesOf("0123456789abcdefX");
    EXPECT_EQ(key.changePin(device, &ctx, 0, 1, nullptr, 0, pin.data(), 4), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.changePin(device, &ctx, 0, 1, pin.data(), 4, nullptr, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.changePin(device, &ctx, 2, 1, pin.data(), 4, pin.data(), 4), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.changePin(device, &ctx, 0, 1, pin17.data(), 17, pin.data(), 4),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.changePin(device, &ctx, 0, 1, pin.data(), 4, pin17.data(), 17),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.unlockPin(device, &ctx, 1, nullptr, 0, pin.data(), 4), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.unlockPin(device, &ctx, 1, pin.data(), 4, pin17.data(), 17),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, PinInformationIsExactlyThreeBytes) {
    _COSAPI_SKF_PinInfo info{};
    script().push(KeyAnswer::reply({0x05, 0x03, 0x01}));
    ASSERT_EQ(key.getPinInfo(device, &ctx, 1, 0x1234, &info), cosret::OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 14 00 01 00 00 02 12 34 00 03"});
    // Compared as the bytes lie in memory, so the check does not depend on the host's byte order.
    const unsigned char first[2] = {0x05, 0x03};
    EXPECT_EQ(std::memcmp(&info.field16, first, 2), 0);
    EXPECT_EQ(info.field8, 0x01);

    for (const Bytes& reply : {Bytes{1, 2, 3, 4}, Bytes{1, 2}, Bytes{}}) {
        // Marker values show that a reply of the wrong length, longer or shorter than three,
        // leaves the caller's record alone.
        _COSAPI_SKF_PinInfo untouched{0x7777, 0x77};
        script().push(KeyAnswer::reply(reply));
        EXPECT_EQ(key.getPinInfo(device, &ctx, 0, 1, &untouched), cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(untouched.field16, 0x7777);
        EXPECT_EQ(untouched.field8, 0x77);
    }
    // The exchanges above are already counted, so the refusals are measured against this figure.
    const size_t before = script().requestCount();
    EXPECT_EQ(key.getPinInfo(device, &ctx, 2, 1, &info), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.getPinInfo(device, &ctx, 1, 1, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), before);
}

TEST_F(SKFKeyTest, ClearSecureStateNamesTheApplication) {
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.clearSecureState(device, &ctx, 0xBEEF), cosret::OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 1C 00 00 00 00 02 BE EF"});
}

}  // namespace
