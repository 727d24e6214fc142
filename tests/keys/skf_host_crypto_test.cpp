/*
 * Checks the two calls that compute SM4 on the host, by building the expected input here and
 * enciphering it with the sm4 helper. encryptCmd wraps the data in a length-prefixed, padded block
 * unless told it is already padded, and needs no device at all. doCmdMAC first fetches an 8-byte
 * challenge from the key, uses it as the start of the IV and returns four bytes of the last CBC
 * block. The refusal tests also fix which errors come before that challenge is requested and which
 * come after it.
 */
#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

const Bytes kKey = counting(16, 0x10);
const Bytes kIv = counting(16, 0xA0);

// The data block the key expects: length (low byte first), data, 0x80, zeros to `total`.
Bytes block(const Bytes& data, size_t total) {
    Bytes b = concat({{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)},
                      data,
                      {0x80}});
    // `total` must be at least data.size() + 3, the two length bytes and the 0x80 included; a
    // smaller value would cut the end off the block.
    b.resize(total, 0);
    return b;
}

struct CipherCase {
    const char* name;
    unsigned int alg;
    const char* mode;  // OpenSSL's name
    size_t dataLength;
    // Nonzero means the data is enciphered as it stands, with no length, 0x80 or zeros added.
    unsigned char padded;
    // Unpadded data gives dataLength + 3 rounded up to 16, so 8 gives 16 but 14 gives 17 and
    // therefore 32. Padded data keeps its own length.
    size_t total;  // the cryptogram's length
};

TEST_F(SKFKeyTest, EncryptCmdMatchesSM4OfTheDataBlock) {
    // The block is built for CFB and OFB too, although they could take any length: 20 bytes become
    // 23 and then 32. Only the padded CFB case yields an odd length, 21. Empty data is accepted
    // when unpadded, since the block still holds its length and 0x80.
    const std::vector<CipherCase> cases = {
        {"ecb 8", 0x401, "SM4-ECB", 8, 0, 16},       {"ecb 14", 0x401, "SM4-ECB", 14, 0, 32},
        {"ecb 16", 0x401, "SM4-ECB", 16, 0, 32},     {"cbc 0", 0x402, "SM4-CBC", 0, 0, 16},
        {"cbc 30", 0x402, "SM4-CBC", 30, 0, 48},     {"cfb 20", 0x404, "SM4-CFB", 20, 0, 32},
        {"ofb 3", 0x408, "SM4-OFB", 3, 0, 16},       {"ecb padded", 0x401, "SM4-ECB", 32, 1, 32},
        {"cfb padded", 0x404, "SM4-CFB", 21, 1, 21},
    };
    for (const CipherCase& c : cases) {
        const Bytes data = counting(c.dataLength, 0x30);
        unsigned long length = 0;
        ASSERT_EQ(key.encryptCmd(nullptr, nullptr, c.alg, u8(kKey), 16, u8(kIv), 16, data.data(),
                                 data.size(), nullptr, &length, c.padded),
                  cosret::OK)
            << c.name;
        EXPECT_EQ(length, c.total) << c.name;
        Bytes out(length + 5, 0xEE);
        // The capacity passed in is five more than needed, so the call has to bring the length
        // down to the real size.
        length = out.size();
        ASSERT_EQ(key.encryptCmd(nullptr, nullptr, c.alg, u8(kKey), 16, u8(kIv), 16, data.data(),
                                 data.size(), out.data(), &length, c.padded),
                  cosret::OK)
            << c.name;
        ASSERT_EQ(length, c.total) << c.name;
        out.resize(length);
        const Bytes plain = c.padded ? data : block(data, c.total);
        // The call gets kIv in ECB as well, while the expected value is computed without one, so
        // the IV must have no effect there.
        const Bytes iv = c.alg == 0x401 ? Bytes{} : kIv;
        EXPECT_EQ(hexOf(out), hexOf(sm4(c.mode, kKey, iv, plain))) << c.name;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, EncryptCmdRefusals) {
    const Bytes data = counting(20);
    Bytes out(64);
    struct Case {
        const char* name;
        unsigned int alg;
        const unsigned char* key;
        unsigned long keyLength;
        const unsigned char* iv;
        unsigned long ivLength;
        unsigned long dataLength;
        unsigned long capacity;
        unsigned char padded;
        COSAPI_RET expected;
    };
    // Ids that are known but have no SM4 cipher mode give NOT_SUPPORTED, an unknown one
    // ARGUMENTBAD. A missing pointer is told apart from a wrong length in the same way for key and
    // IV. Whole blocks are demanded of padded data in ECB, where 20 bytes fail, though CFB above
    // takes 21.
    const std::vector<Case> cases = {
        {"no SM4 mode", 0x101, u8(kKey), 16, nullptr, 0, 8, 64, 0, cosret::NOT_SUPPORTED},
        {"MAC id", 0x410, u8(kKey), 16, nullptr, 0, 8, 64, 0, cosret::NOT_SUPPORTED},
        {"unknown id", 0x999, u8(kKey), 16, nullptr, 0, 8, 64, 0, cosret::ARGUMENTBAD},
        {"padded, not whole blocks", 0x401, u8(kKey), 16, nullptr, 0, 20, 64, 1,
         cosret::CRYPTO_FAIL},
        {"no IV", 0x402, u8(kKey), 16, nullptr, 0, 8, 64, 0, cosret::ARGUMENTBAD},
        {"short IV", 0x402, u8(kKey), 16, u8(kIv), 15, 8, 64, 0, cosret::DATA_LEN_ERROR},
        {"no key", 0x401, nullptr, 16, nullptr, 0, 8, 64, 0, cosret::ARGUMENTBAD},
        {"short key", 0x401, u8(kKey), 15, nullptr, 0, 8, 64, 0, cosret::DATA_LEN_ERROR},
        {"short output", 0x401, u8(kKey), 16, nullptr, 0, 8, 15, 0, cosret::BUFFER_TOO_SMALL},
        {"empty padded", 0x401, u8(kKey), 16, nullptr, 0, 0, 64, 1, cosret::ARGUMENTBAD},
    };
    for (const Case& c : cases) {
        // The length is both capacity and result, so it is set afresh for each case.
        unsigned long length = c.capacity;
        EXPECT_EQ(key.encryptCmd(nullptr, nullptr, c.alg, c.key, c.keyLength, c.iv, c.ivLength,
                                 data.data(), c.dataLength, out.data(), &length, c.padded),
                  c.expected)
            << c.name;
    }
    // A size query names the length whether or not the id can encipher.
    unsigned long length = 0;
    // The null key passes as well: a size query needs only the data length, here 8 + 3 rounded up
    // to 16.
    EXPECT_EQ(key.encryptCmd(nullptr, nullptr, 0x101, nullptr, 0, nullptr, 0, data.data(), 8,
                             nullptr, &length, 0),
              cosret::OK);
    EXPECT_EQ(length, 16u);
    // Too little room: the needed length comes back with the refusal.
    length = 15;
    EXPECT_EQ(key.encryptCmd(nullptr, nullptr, 0x401, u8(kKey), 16, nullptr, 0, data.data(), 8,
                             out.data(), &length, 0),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 16u);
    // The length travels in two bytes: more data cannot be described.
    const Bytes large(65536, 1);
    length = 0;
    // 65536 is 0x10000, whose low two bytes are zero, so the block would claim to be empty. Even a
    // size query refuses it.
    EXPECT_EQ(key.encryptCmd(nullptr, nullptr, 0x401, u8(kKey), 16, nullptr, 0, large.data(),
                             large.size(), nullptr, &length, 0),
              cosret::DATA_LEN_ERROR);
}

// A command of class 0x84 with Lc 34.
Bytes command34() {
    return concat({{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x22}, counting(34, 0x40)});
}

// The MAC the key expects of `command` (Lc 34) after the challenge `challenge`.
Bytes expectedMac(const Bytes& key, const Bytes& command, const Bytes& challenge) {
    // The header announces Lc + 4; the input covers 48 bytes.
    Bytes input = concat({{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x26},
                          Bytes(command.begin() + 7, command.end()),
                          {0x80}});
    // Header, data and 0x80 make 7 + 34 + 1 = 42 bytes, filled with zeros to three blocks. The
    // announced 0x26 is 38, the data plus the four MAC bytes.
    input.resize(48, 0);
    // The eight challenge bytes come first in the IV and eight zeros follow.
    Bytes iv = challenge;
    iv.resize(16, 0);
    const Bytes cipher = sm4("SM4-CBC", key, iv, input);
    // The MAC is the first four bytes of the last cipher block.
    return Bytes(cipher.end() - 16, cipher.end() - 12);
}

TEST_F(SKFKeyTest, MacOfACommandChainsFromTheChallenge) {
    const Bytes challenge = counting(8, 0xC0);
    // An Le after the data is not covered.
    for (const Bytes& le : {Bytes{}, Bytes{0x00, 0x10}}) {
        SCOPED_TRACE(le.size());
        script().reset();
        const Bytes command = concat({command34(), le});
        // Bytes after the eighth are ignored.
        script().push(KeyAnswer::reply(concat({challenge, {1, 2}})));
        Bytes mac(6, 0xEE);
        unsigned long length = mac.size();
        ASSERT_EQ(key.doCmdMAC(device, &ctx, 0x402, u8(kKey), 16, command.data(), command.size(),
                               mac.data(), &length),
                  cosret::OK);
        EXPECT_EQ(length, 4u);
        mac.resize(4);
        // expectedMac takes everything after the header as data, so it is given the command
        // without its Le; both rounds must give the same MAC.
        EXPECT_EQ(hexOf(mac), hexOf(expectedMac(kKey, command34(), challenge)));
        // Only the request for the challenge goes out; the command itself is not sent.
        EXPECT_EQ(sent(), std::vector<std::string>{"80 50 00 00 00 00 08"});
    }
}

TEST_F(SKFKeyTest, MacSizeQueryAndRefusalsBeforeTheChallenge) {
    const Bytes command = command34();
    Bytes mac(4);
    unsigned long length = 0;
    EXPECT_EQ(key.doCmdMAC(device, &ctx, 0x402, u8(kKey), 16, command.data(), command.size(),
                           nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 4u);
    length = 3;
    EXPECT_EQ(key.doCmdMAC(device, &ctx, 0x402, u8(kKey), 16, command.data(), command.size(),
                           mac.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);

    // This command is complete, but 0xFFFC + 4 is 0x10000, which no longer fits the two-byte
    // length once the MAC is counted.
    Bytes bigLc = {0x84, 0x16, 0x00, 0x01, 0x00, 0xFF, 0xFC};
    bigLc.resize(7 + 0xFFFC, 0);
    const Bytes pastLe = concat({command, {0x00, 0x10, 0x00}});
    struct Case {
        const char* name;
        unsigned int alg;
        const unsigned char* key;
        unsigned long keyLength;
        const unsigned char* command;
        unsigned long commandLength;
        COSAPI_RET expected;
    };
    // The last two lengths go far beyond the 41 bytes really there, so they must be refused from
    // the numbers alone, before any of the command is read past its end.
    const std::vector<Case> cases = {
        {"unknown id", 0x999, u8(kKey), 16, command.data(), command.size(), cosret::ARGUMENTBAD},
        {"no key", 0x402, nullptr, 16, command.data(), command.size(), cosret::ARGUMENTBAD},
        {"short key", 0x402, u8(kKey), 8, command.data(), command.size(), cosret::DATA_LEN_ERROR},
        {"no command", 0x402, u8(kKey), 16, nullptr, 40, cosret::ARGUMENTBAD},
        {"header cut", 0x402, u8(kKey), 16, command.data(), 6, cosret::DATA_LEN_ERROR},
        {"data cut", 0x402, u8(kKey), 16, command.data(), command.size() - 1,
         cosret::DATA_LEN_ERROR},
        {"no room for the MAC in Lc", 0x402, u8(kKey), 16, bigLc.data(), bigLc.size(),
         cosret::DATA_LEN_ERROR},
        // More than the data and an Le: the MAC input would be sized by bytes that are not
        // this command's, and a length near the top of its range wraps that size.
        {"a byte past an Le", 0x402, u8(kKey), 16, pastLe.data(), pastLe.size(),
         cosret::DATA_LEN_ERROR},
        {"too large to hold", 0x402, u8(kKey), 16, command.data(), 1ul << 40,
         cosret::DATA_LEN_ERROR},
        {"wrapping the input's size", 0x402, u8(kKey), 16, command.data(), ~0ul,
         cosret::DATA_LEN_ERROR},
    };
    // A challenge for any call that gets that far.
    script().setDefault(KeyAnswer::reply(counting(8)));
    for (const Case& c : cases) {
        length = 4;
        EXPECT_EQ(key.doCmdMAC(device, &ctx, c.alg, c.key, c.keyLength, c.command, c.commandLength,
                               mac.data(), &length),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

// These failures surface only once the challenge has been requested, so each call adds one to the
// request count. A challenge of 7 bytes is refused, whereas the longer one in the chaining test is
// cut to 8.
TEST_F(SKFKeyTest, MacAfterTheChallengeFailures) {
    const Bytes command = command34();
    Bytes mac(4);
    unsigned long length = 4;
    // An id without SM4 uses up the challenge and then refuses.
    script().push(KeyAnswer::reply(counting(8)));
    EXPECT_EQ(key.doCmdMAC(device, &ctx, 0x101, u8(kKey), 16, command.data(), command.size(),
                           mac.data(), &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(script().requestCount(), 1u);
    // A short challenge.
    script().push(KeyAnswer::reply(counting(7)));
    EXPECT_EQ(key.doCmdMAC(device, &ctx, 0x402, u8(kKey), 16, command.data(), command.size(),
                           mac.data(), &length),
              cosret::RECEIVE_DATA_INVALID);
    // The key refuses the challenge.
    script().push(KeyAnswer::status(0x6A86));
    // Any failure code will do here; the test does not fix which one 0x6A86 turns into.
    EXPECT_NE(key.doCmdMAC(device, &ctx, 0x402, u8(kKey), 16, command.data(), command.size(),
                           mac.data(), &length),
              cosret::OK);
    EXPECT_EQ(script().requestCount(), 3u);
}

}  // namespace
