/*
 * Checks the AES functions against published vectors and at the edges of their input: partial
 * blocks, counter overflow, odd key lengths and unknown modes. The functions work in place, so the
 * tests encipher a buffer, compare it, and mostly decipher that same buffer to get the plaintext
 * back. Inputs and expected results are kept as hex text and turned into bytes by one helper. The
 * tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "algorithm/platform/AES.h"

namespace {

// Takes two digits at a time, so "6bc1" gives the bytes 0x6b and 0xc1. A last digit without a
// partner is dropped silently, so a constant that lost a digit yields a shorter vector; text that
// is not hex makes std::stoi throw.
std::vector<unsigned char> hex(const std::string& text) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One row of the mode table, with key, iv and cipher as hex text. The cipher is what kPlain
// becomes under that key and mode. ECB rows carry an iv as well, though their expected cipher does
// not depend on it.
struct ModeVector {
    const char* name;
    int mode;
    const char* key;
    const char* iv;
    const char* cipher;
};

// 128 hex digits, which make 64 bytes or four blocks of 16; the literal lengths 64, 20 and 16 in
// the tests below rely on this size.
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kKey128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kKey192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char kKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kIv[] = "000102030405060708090a0b0c0d0e0f";
// First counter block of the CTR rows. Its last byte is 0xff, so the very first increment has to
// carry: the ending fe ff becomes ff 00 for the second block.
const char kCounter[] = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// The four-block examples of NIST SP 800-38A for every mode and key size.
const ModeVector kModeVectors[] = {
    {"ECB128", AES_MODE_ECB, kKey128, kIv,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"CBC128", AES_MODE_CBC, kKey128, kIv,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"OFB128", AES_MODE_OFB, kKey128, kIv,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {"CFB128", AES_MODE_CFB, kKey128, kIv,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"CTR128", AES_MODE_CTR, kKey128, kCounter,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"ECB192", AES_MODE_ECB, kKey192, kIv,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"CBC192", AES_MODE_CBC, kKey192, kIv,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"OFB192", AES_MODE_OFB, kKey192, kIv,
     "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c1100401"
     "8d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
    {"CFB192", AES_MODE_CFB, kKey192, kIv,
     "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
    {"CTR192", AES_MODE_CTR, kKey192, kCounter,
     "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
     "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
    {"ECB256", AES_MODE_ECB, kKey256, kIv,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"CBC256", AES_MODE_CBC, kKey256, kIv,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"OFB256", AES_MODE_OFB, kKey256, kIv,
     "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
     "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
    {"CFB256", AES_MODE_CFB, kKey256, kIv,
     "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    {"CTR256", AES_MODE_CTR, kKey256, kCounter,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

// Runs once per row of the table. Rows of one key size also tell neighbouring modes apart: OFB128
// and CFB128 agree in their first 16 bytes, both being the plaintext xored with the enciphered iv,
// and part from the second block on, where OFB feeds back the keystream and CFB the ciphertext.
class AlgoAesModes : public ::testing::TestWithParam<ModeVector> {};

TEST_P(AlgoAesModes, EnciphersAndDeciphersTheReferenceExample) {
    const ModeVector& v = GetParam();
    const std::vector<unsigned char> key = hex(v.key);
    const std::vector<unsigned char> iv = hex(v.iv);
    const std::vector<unsigned char> ivBefore = iv;
    std::vector<unsigned char> data = hex(kPlain);
    AESEncrypt(data.data(), key.data(), static_cast<int>(data.size()), static_cast<int>(key.size()),
               iv.data(), v.mode);
    // Compared before deciphering, because the next call overwrites the same buffer. A round trip
    // alone would also pass for a cipher that is wrong in the same way in both directions.
    EXPECT_EQ(data, hex(v.cipher));
    AESDecrypt(data.data(), key.data(), static_cast<int>(data.size()), static_cast<int>(key.size()),
               iv.data(), v.mode);
    EXPECT_EQ(data, hex(kPlain));
    // The chaining value or counter must advance in a copy: a caller may use its iv again, as the
    // decipher call above does.
    EXPECT_EQ(iv, ivBefore);
}

// The row's name becomes the end of the test name, as in
// Sp80038a/AlgoAesModes.EnciphersAndDeciphersTheReferenceExample/ECB128. GoogleTest wants these
// names unique and without spaces or punctuation, which holds for new rows too.
INSTANTIATE_TEST_SUITE_P(Sp80038a, AlgoAesModes, ::testing::ValuesIn(kModeVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlgoAes, Fips197AppendixCVectors) {
    const char plain[] = "00112233445566778899aabbccddeeff";
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> key = hex(c.key);
        std::vector<unsigned char> data = hex(plain);
        // A single block, with keys of 16, 24 and 32 bytes. ECB has no chaining, so a null iv must
        // be accepted here.
        AESEncrypt(data.data(), key.data(), 16, static_cast<int>(key.size()), nullptr,
                   AES_MODE_ECB);
        EXPECT_EQ(data, hex(c.cipher)) << c.key;
        AESDecrypt(data.data(), key.data(), 16, static_cast<int>(key.size()), nullptr,
                   AES_MODE_ECB);
        EXPECT_EQ(data, hex(plain)) << c.key;
    }
}

TEST(AlgoAes, TrailingBytesOfAPartialBlockStayAsTheyWere) {
    const std::vector<unsigned char> key = hex(kKey256);
    const std::vector<unsigned char> iv = hex(kIv);
    // Counting through the modes relies on their constants being consecutive, with ECB the lowest
    // and CTR the highest.
    for (int mode = AES_MODE_ECB; mode <= AES_MODE_CTR; ++mode) {
        std::vector<unsigned char> data = hex(kPlain);
        // 20 bytes are one whole block and 4 bytes over. Bytes 0 to 15 must come out as when 16
        // bytes are enciphered alone, and bytes 16 to 19 must remain plaintext.
        data.resize(20);
        std::vector<unsigned char> whole = hex(kPlain);
        AESEncrypt(data.data(), key.data(), 20, 32, iv.data(), mode);
        AESEncrypt(whole.data(), key.data(), 16, 32, iv.data(), mode);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, whole.begin())) << mode;
        EXPECT_TRUE(std::equal(data.begin() + 16, data.end(), hex(kPlain).begin() + 16)) << mode;

        std::vector<unsigned char> shortData = hex(kPlain);
        // One byte short of a block, so nothing at all may change in either direction. This holds
        // for OFB, CFB and CTR too, although such modes could encipher single bytes.
        shortData.resize(15);
        const std::vector<unsigned char> before = shortData;
        AESEncrypt(shortData.data(), key.data(), 15, 32, iv.data(), mode);
        AESDecrypt(shortData.data(), key.data(), 15, 32, iv.data(), mode);
        EXPECT_EQ(shortData, before) << mode;
    }
}

TEST(AlgoAes, CounterWrapsToZeroAfterAllOnes) {
    const std::vector<unsigned char> key = hex(kKey128);
    std::vector<unsigned char> ones(16, 0xFF);
    // Zero plaintext makes the CTR output the bare keystream, which can be compared with
    // enciphered counter blocks directly.
    std::vector<unsigned char> data(32, 0);
    AESEncrypt(data.data(), key.data(), 32, 16, ones.data(), AES_MODE_CTR);

    std::vector<unsigned char> expected(16, 0xFF);
    // The two counter values expected: sixteen 0xFF bytes, then sixteen zero bytes once the carry
    // has run out of the top byte. Enciphering them in ECB gives the keystream that CTR must
    // produce.
    expected.resize(32, 0x00);
    AESEncrypt(expected.data(), key.data(), 32, 16, nullptr, AES_MODE_ECB);
    EXPECT_EQ(data, expected);
}

TEST(AlgoAes, KeyLengthOutsideRangeOrUnknownModeChangesNothing) {
    // As long as the largest key length tried below, so that even a call that wrongly accepted 40
    // would read within the buffer.
    const std::vector<unsigned char> key(40, 0x11);
    const std::vector<unsigned char> iv = hex(kIv);
    const std::vector<unsigned char> plain = hex(kPlain);
    const struct {
        int keyLength;
        int mode;
    } cases[] = {{15, AES_MODE_ECB}, {40, AES_MODE_ECB}, {0, AES_MODE_CBC}, {16, 0}, {16, 6},
                 {-16, AES_MODE_ECB}};
    // Both directions start from plaintext, since the first call must have left it alone. The
    // length and mode are printed on failure to tell the cases apart.
    for (const auto& c : cases) {
        std::vector<unsigned char> data = plain;
        AESEncrypt(data.data(), key.data(), 64, c.keyLength, iv.data(), c.mode);
        EXPECT_EQ(data, plain) << c.keyLength << " " << c.mode;
        AESDecrypt(data.data(), key.data(), 64, c.keyLength, iv.data(), c.mode);
        EXPECT_EQ(data, plain) << c.keyLength << " " << c.mode;
    }
}

TEST(AlgoAes, KeyLengthsBetweenTheStandardOnesUseTheRoundsOfTheirEighth) {
    // 16 to 23 bytes run ten rounds and a 16-byte key reads only its own bytes:
    // a 17-byte key whose last byte differs enciphers like the 16-byte key.
    std::vector<unsigned char> key = hex(kKey128);
    // 17 divided by 8 is 2, as for 16, so both lengths get the same rounds and this extra byte
    // must have no influence.
    key.push_back(0x99);
    std::vector<unsigned char> a = hex(kPlain);
    std::vector<unsigned char> b = hex(kPlain);
    AESEncrypt(a.data(), key.data(), 64, 17, nullptr, AES_MODE_ECB);
    AESEncrypt(b.data(), key.data(), 64, 16, nullptr, AES_MODE_ECB);
    EXPECT_EQ(a, b);
    // Deciphering has to round the length down in the same way, or the plaintext would not come
    // back.
    AESDecrypt(a.data(), key.data(), 64, 17, nullptr, AES_MODE_ECB);
    EXPECT_EQ(a, hex(kPlain));
}

TEST(AlgoAes, FixedIvPairRoundTrips) {
    const std::vector<unsigned char> key = hex(kKey256);
    std::vector<unsigned char> data = hex(kPlain);
    // Here the key length comes before the data length, the reverse of AESEncrypt, and no iv is
    // passed. A result of 1 is expected from both directions.
    EXPECT_EQ(QVNAESCipher(data.data(), key.data(), 32, 64), 1);
    EXPECT_NE(data, hex(kPlain));
    // Chained: changing the first block changes all that follow.
    std::vector<unsigned char> other = hex(kPlain);
    other[0] ^= 1;
    QVNAESCipher(other.data(), key.data(), 32, 64);
    // Bytes 48 to 63 are the last block. One flipped bit in the first block would leave them equal
    // in ECB, OFB or CTR, so a difference here shows that ciphertext is carried from block to
    // block.
    EXPECT_NE(std::vector<unsigned char>(data.begin() + 48, data.end()),
              std::vector<unsigned char>(other.begin() + 48, other.end()));
    EXPECT_EQ(QVNAESDeCipher(data.data(), key.data(), 32, 64), 1);
    EXPECT_EQ(data, hex(kPlain));
}

}  // namespace
