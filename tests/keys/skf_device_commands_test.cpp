/*
 * Drives the device-level commands of the key object against a scripted key and checks the exact
 * bytes sent, the values handed back, and that refused calls send nothing. A test queues answers
 * in script(), calls the command, then reads the recorded requests through apdus() or sent().
 * Requests pile up within a test, so indexes and counts run from its start or from the last
 * script().reset(). In the expected bytes a four-byte header comes first, then a zero byte, then a
 * two-byte length, high byte first.
 */
#include <cstring>

#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

TEST_F(SKFKeyTest, LabelOfUpTo32Bytes) {
    // One byte more than the limit, so the 33-byte call has a real buffer behind it and only its
    // length can be at fault.
    const Bytes label = counting(33, 0x41);
    script().push({KeyAnswer::reply(), KeyAnswer::reply()});
    EXPECT_EQ(key.setLabel(device, &ctx, label.data(), 32), cosret::OK);
    EXPECT_EQ(key.setLabel(device, &ctx, label.data(), 0), cosret::OK);
    EXPECT_EQ(key.setLabel(device, &ctx, label.data(), 33), cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.setLabel(device, &ctx, nullptr, 4), cosret::ARGUMENTBAD);
    // Two requests from four calls: an empty label still goes out, with a length of zero, while 33
    // bytes and a null pointer are refused before sending.
    ASSERT_EQ(apdus().size(), 2u);
    EXPECT_EQ(hexOf(apdus()[0]),
              hexOf(concat({{0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x20}, counting(32, 0x41)})));
    EXPECT_EQ(hexOf(apdus()[1]), "80 02 00 00 00 00 00");
}

TEST_F(SKFKeyTest, DeviceInformationFieldsComeFromTheirOffsets) {
    // Below 256 bytes the counting pattern does not repeat, so a field taken from a wrong offset
    // cannot match. The reply is 6 bytes longer than the 234 in use, which shows that a surplus is
    // accepted.
    const Bytes reply = counting(240, 0);
    script().push(KeyAnswer::reply(reply));
    _COSAPI_SKF_DevInfo info{};
    ASSERT_EQ(key.getDevInfo(device, &ctx, &info), cosret::OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 04 00 00 00 00 00"});
    struct Field {
        const char* name;
        const void* at;
        size_t offset;
        size_t width;
    };
    // The offsets are running sums of the widths: 4 + 160 = 164, 164 + 32 = 196, and so on up to
    // 232 + 2 = 234.
    const std::vector<Field> fields = {
        {"lead", info.leadWords, 0, 4},           {"text", info.text, 4, 160},
        {"serial", info.serialNumber, 164, 32},   {"mid", &info.midWord, 196, 2},
        {"cos version", info.cosVersion, 198, 2}, {"longs", info.longWords, 200, 24},
        {"tail", info.tailWords, 224, 6},         {"bytes", info.tailBytes, 230, 2},
        {"last", &info.lastWord, 232, 2},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(std::memcmp(f.at, reply.data() + f.offset, f.width), 0) << f.name;
    }

    _COSAPI_SKF_DevInfo untouched{};
    // One byte short of 234. At offset 164 this reply holds 165, not 0, so the serial number check
    // would catch a partial copy.
    script().push(KeyAnswer::reply(counting(233, 1)));
    EXPECT_EQ(key.getDevInfo(device, &ctx, &untouched), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(untouched.serialNumber[0], 0);
    EXPECT_EQ(key.getDevInfo(device, &ctx, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_F(SKFKeyTest, DeviceAuthenticationP2ByCipherFamily) {
    const Bytes data = counting(16);
    // The second value is the expected P2, or -1 where the call must be refused. The high byte of
    // the algorithm picks it: 0x401 and 0x402 both give 0, 0x201 and 0x210 both give 1.
    const std::vector<std::pair<unsigned int, int>> cases = {
        {0x401, 0}, {0x402, 0}, {0x201, 1}, {0x210, 1},  {0x101, 2},
        {0x500, 2}, {0x600, 0}, {0x700, 2}, {0x002, -1}, {0x800, -1},
    };
    for (const auto& [alg, p2] : cases) {
        script().reset();
        script().push(KeyAnswer::reply());
        const COSAPI_RET ret = key.devAuth(device, &ctx, alg, data.data(), data.size());
        if (p2 < 0) {
            EXPECT_EQ(ret, cosret::ARGUMENTBAD) << std::hex << alg;
            EXPECT_EQ(script().requestCount(), 0u) << std::hex << alg;
            continue;
        }
        EXPECT_EQ(ret, cosret::OK) << std::hex << alg;
        const Bytes expected =
            concat({{0x80, 0x10, 0x00, static_cast<uint8_t>(p2), 0x00, 0x00, 0x10}, data});
        ASSERT_EQ(apdus().size(), 1u);
        EXPECT_EQ(hexOf(apdus()[0]), hexOf(expected)) << std::hex << alg;
    }
    script().reset();
    EXPECT_EQ(key.devAuth(device, &ctx, 0x401, nullptr, 16), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, ChangeDeviceKeyEnciphersTheNewKeyAndMacsTheCommand) {
    const Bytes current = counting(16, 0x20);
    const Bytes next = counting(16, 0x90);
    const Bytes challenge = counting(8, 0xE0);
    // The order matters: the first answer is the challenge, the second belongs to the key change
    // itself.
    script().push({KeyAnswer::reply(challenge), KeyAnswer::reply()});
    ASSERT_EQ(key.changeDevAuthKey(device, &ctx, 0x401, current.data(), 16, next.data(), 16),
              cosret::OK);
    const Bytes cryptogram = sm4("SM4-ECB", current, {}, next);
    const Bytes header = {0x84, 0x12, 0x00, 0x00, 0x00, 0x00};
    // The MAC covers 6 header bytes, the length byte and 16 bytes of cryptogram, 23 in all. A 0x80
    // byte and zeros fill this up to two blocks of 16. The length 0x14 already counts the MAC: 16
    // + 4 = 20.
    Bytes macInput = concat({header, {0x14}, cryptogram, {0x80}});
    macInput.resize(32, 0);
    // The 8-byte challenge is the first half of the IV and zeros are the second, which ties the
    // MAC to this one exchange.
    Bytes iv = challenge;
    iv.resize(16, 0);
    const Bytes chained = sm4("SM4-CBC", current, iv, macInput);
    // Just the first 4 bytes of the last cipher block travel as the MAC.
    const Bytes mac(chained.end() - 16, chained.end() - 12);
    ASSERT_EQ(apdus().size(), 2u);
    EXPECT_EQ(hexOf(apdus()[0]), "80 50 00 00 00 00 08");
    EXPECT_EQ(hexOf(apdus()[1]), hexOf(concat({header, {0x14}, cryptogram, mac})));
}

TEST_F(SKFKeyTest, ChangeDeviceKeyRefusalsSendNothing) {
    const Bytes current = counting(16);
    const Bytes next = counting(20);
    struct Case {
        const char* name;
        unsigned int alg;
        unsigned long currentLength;
        const unsigned char* nextKey;
        unsigned long nextLength;
        COSAPI_RET expected;
    };
    const std::vector<Case> cases = {
        {"CBC finds no IV", 0x402, 16, next.data(), 16, cosret::ARGUMENTBAD},
        {"SM1 is not enciphered here", 0x101, 16, next.data(), 16, cosret::NOT_SUPPORTED},
        {"no family", 0x002, 16, next.data(), 16, cosret::ARGUMENTBAD},
        {"no new key", 0x401, 16, nullptr, 16, cosret::ARGUMENTBAD},
        {"empty new key", 0x401, 16, next.data(), 0, cosret::ARGUMENTBAD},
        {"new key not whole blocks", 0x401, 16, next.data(), 20, cosret::CRYPTO_FAIL},
        {"short current key", 0x401, 8, next.data(), 16, cosret::DATA_LEN_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key.changeDevAuthKey(device, &ctx, c.alg, current.data(), c.currentLength,
                                       c.nextKey, c.nextLength),
                  c.expected)
            << c.name;
    }
    // No request at all means the checks come before the challenge is fetched, not merely before
    // the key change.
    EXPECT_EQ(script().requestCount(), 0u);
}

// Instruction 0x12 again, but with class 0x80 instead of 0x84, no challenge before it and no MAC
// after the key bytes.
TEST_F(SKFKeyTest, PlainDeviceKeyGoesAsGiven) {
    const Bytes next = counting(16, 0x90);
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.changeDevAuthKey_Plain(device, &ctx, next.data(), next.size()), cosret::OK);
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(concat({{0x80, 0x12, 0x00, 0x00, 0x00, 0x00, 0x10}, next})));
    EXPECT_EQ(key.changeDevAuthKey_Plain(device, &ctx, nullptr, 16), cosret::ARGUMENTBAD);
}

TEST_F(SKFKeyTest, RandomBytesAsManyAsWanted) {
    // The last 4 bytes lie beyond the 16 asked for and must keep 0xEE, even though the key answers
    // with 20.
    Bytes out(20, 0xEE);
    script().push(KeyAnswer::reply(counting(20, 1)));
    ASSERT_EQ(key.genRandom(device, &ctx, out.data(), 16), cosret::OK);
    EXPECT_EQ(hexOf(out), hexOf(concat({counting(16, 1), Bytes(4, 0xEE)})));
    // Fewer bytes than wanted is an error; the caller is not left with a partly random buffer
    // reported as OK.
    script().push(KeyAnswer::reply(counting(12)));
    EXPECT_EQ(key.genRandom(device, &ctx, out.data(), 16), cosret::RECEIVE_DATA_INVALID);
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.genRandom(device, &ctx, out.data(), 0), cosret::OK);
    EXPECT_EQ(key.genRandom(device, &ctx, nullptr, 8), cosret::ARGUMENTBAD);
    EXPECT_EQ(sent(), (std::vector<std::string>{"80 50 00 00 00 00 10", "80 50 00 00 00 00 10",
                                                "80 50 00 00 00 00 00"}));
}

TEST_F(SKFKeyTest, LengthsBeyondTheirTwoByteFieldsAreRefusedUnsent) {
    // 65536 is 0x10000, which cut to two bytes would read as 0.
    const Bytes large(65536, 0x33);
    Bytes out(8);
    EXPECT_EQ(key.devAuth(device, &ctx, 0x401, large.data(), large.size()), cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.changeDevAuthKey_Plain(device, &ctx, large.data(), large.size()),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.genRandom(device, &ctx, out.data(), 65536), cosret::DATA_LEN_ERROR);
    // The largest that fits still goes out.
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.devAuth(device, &ctx, 0x401, large.data(), 65535), cosret::OK);
    const std::vector<Bytes> sentApdus = apdus();
    ASSERT_EQ(sentApdus.size(), 1u);
    EXPECT_EQ(hexOf(Bytes(sentApdus[0].begin(), sentApdus[0].begin() + 7)), "80 10 00 00 00 FF FF");
}

TEST_F(SKFKeyTest, TransportFailuresAndStatusWordsComeBack) {
    script().push(KeyAnswer::fail(cosret::DEV_TIMEOUT));
    EXPECT_EQ(key.clearSecureState(device, &ctx, 1), cosret::DEV_TIMEOUT);
    script().push(KeyAnswer::status(0x6A82));
    EXPECT_EQ(key.clearSecureState(device, &ctx, 1), RecvParser_SKF::receiveData2COSRet(0x6A82));
    // Without this, a status word mapped to OK would let the comparison before it pass while a
    // failure went unnoticed.
    EXPECT_NE(RecvParser_SKF::receiveData2COSRet(0x6A82), cosret::OK);
}

}  // namespace
