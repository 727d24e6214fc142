/*
 * Checks the SM4, AES, DES and triple-DES functions of CommUtil_Crypto.h in both directions
 * against one table of known answers, then their padding, block-size and argument rules. WithoutIv
 * brings the ECB functions to the signature of the other modes, so that a single function pointer
 * type serves every row. The table is constant and is read again by eight threads at once in the
 * last test, which compares the encryption results only.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

using IvCipher = CommUtilRetCode (*)(const unsigned char*, const unsigned char*,
                                     const unsigned char*, size_t, unsigned char*, size_t*, int,
                                     int);
using EcbCipher = CommUtilRetCode (*)(const unsigned char*, const unsigned char*, size_t,
                                      unsigned char*, size_t*, int, int);

// Gives the ECB functions the argument list of the other modes.
template <EcbCipher ecb>
CommUtilRetCode WithoutIv(const unsigned char* key, const unsigned char*, const unsigned char* in,
                          size_t inLength, unsigned char* out, size_t* outLength, int padding,
                          int encrypt) {
    // The unnamed second parameter takes the table's IV pointer and drops it, since ECB has no IV.
    return ecb(key, in, inLength, out, outLength, padding, encrypt);
}

// One known answer. The key, IV, plaintext and ciphertext are hex text; padding is handed to the
// cipher unchanged, and the same row serves encryption and decryption.
struct CipherVector {
    const char* name;
    IvCipher cipher;
    const char* key;
    const char* iv;  // null: no IV passed
    const char* plain;
    int padding;
    const char* encrypted;
};

// 32 hex digits are a 16-byte key. The sm4-ecb row uses the same bytes as its plaintext too.
constexpr const char* kSm4Key = "0123456789abcdeffedcba9876543210";
constexpr const char* kIv16 = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kDesKey = "133457799bbcdff1";
// 24 bytes, which triple DES takes as three 8-byte keys.
constexpr const char* k3DesKey = "0123456789abcdef23456789abcdef01456789abcdef0123";

// Some rows only make sense together. The OFB and CFB rows keep 5 bytes at 5 whatever the padding
// flag says, and agree with each other because both modes XOR the first block with the encrypted
// IV. The "null iv" rows of DES and triple DES start with the same 8 bytes as the matching ECB
// rows, which shows that a missing IV counts as zeros there.
const CipherVector kCipherVectors[] = {
    // GB/T 32907 example 1.
    {"sm4-ecb", WithoutIv<CommUtil_sm4_ecb>, kSm4Key, nullptr, kSm4Key, 0,
     "681edf34d206965e86b3e94f536e4246"},
    {"sm4-cbc", CommUtil_sm4_cbc, kSm4Key, kIv16,
     "0123456789abcdeffedcba98765432100123456789abcdeffedcba9876543210", 0,
     "a9a268883a336315bac0c9c9ff350ab1b236a4a85616d4aabf0a83555c7d4115"},
    {"sm4-cbc padded", CommUtil_sm4_cbc, kSm4Key, kIv16, "0102030405", 1,
     "1eb9f490a827b8b7bc6f5d717af6c85d"},
    {"sm4-ofb", CommUtil_sm4_ofb, kSm4Key, kIv16, "0102030405", 0, "079a9f6538"},
    {"sm4-ofb padding on", CommUtil_sm4_ofb, kSm4Key, kIv16, "0102030405", 1, "079a9f6538"},
    {"sm4-cfb", CommUtil_sm4_cfb, kSm4Key, kIv16, "0102030405", 1, "079a9f6538"},
    // FIPS-197 appendix C.1 and C.3.
    {"aes128-ecb", WithoutIv<CommUtil_aes128_ecb>, "000102030405060708090a0b0c0d0e0f", nullptr,
     "00112233445566778899aabbccddeeff", 0, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"aes256-ecb", WithoutIv<CommUtil_aes256_ecb>,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
     "00112233445566778899aabbccddeeff", 0, "8ea2b7ca516745bfeafc49904b496089"},
    {"aes128-cbc padded", CommUtil_aes128_cbc, "000102030405060708090a0b0c0d0e0f", kIv16,
     "00112233445566778899aabbccddeeff", 1,
     "76d0627da1d290436e21a4af7fca94b7177c1fc94173d442e36ee79d7ca0e461"},
    // The classic single-DES worked example.
    {"des-ecb", WithoutIv<CommUtil_des_ecb>, kDesKey, nullptr, "0123456789abcdef", 0,
     "85e813540f0ab405"},
    {"des-cbc", CommUtil_des_cbc, kDesKey, "0001020304050607", "0123456789abcdef0123456789abcdef",
     0, "0b1052b4b12ba3b3a975b1f7a8653772"},
    {"des-cbc null iv", CommUtil_des_cbc, kDesKey, nullptr, "0123456789abcdef0123456789abcdef", 0,
     "85e813540f0ab405eb46291166493cd4"},
    // SP 800-67 example, first block.
    {"3des-ecb", WithoutIv<CommUtil_3des_ede3_ecb>, k3DesKey, nullptr, "5468652071756663", 0,
     "a826fd8ce53b855f"},
    {"3des-cbc", CommUtil_3des_ede3_cbc, k3DesKey, "0001020304050607",
     "54686520717566636b2062726f776e20", 0, "f368d06f3bbd614e60f2d0245cad3f81"},
    {"3des-cbc null iv", CommUtil_3des_ede3_cbc, k3DesKey, nullptr,
     "54686520717566636b2062726f776e20", 0, "a826fd8ce53b855f854b649a0a3903c9"},
};

TEST(CommUtilCipher, KnownAnswersBothWays) {
    for (const CipherVector& v : kCipherVectors) {
        const Bytes key = FromHex(v.key);
        const Bytes iv = v.iv != nullptr ? FromHex(v.iv) : Bytes();
        // A row without an IV has to reach the cipher as a real null pointer; data() of an empty
        // vector need not be null.
        const unsigned char* ivPointer = v.iv != nullptr ? iv.data() : nullptr;
        const Bytes plain = FromHex(v.plain);
        // Padding adds at most one block of 16 bytes: the padded AES row grows from 16 to 32.
        Bytes out(plain.size() + 16);
        // The length goes in as 0 beside a real buffer and success is still expected. These calls
        // use it as a result only, so the caller must make the buffer large enough.
        size_t outLength = 0;
        ASSERT_EQ(v.cipher(key.data(), ivPointer, plain.data(), plain.size(), out.data(),
                           &outLength, v.padding, 1),
                  COMMUTIL_OK)
            << v.name;
        EXPECT_EQ(ToHex(out.data(), outLength), v.encrypted) << v.name;

        // Decryption starts from the table's ciphertext rather than from the output above, so each
        // direction is checked by itself.
        const Bytes encrypted = FromHex(v.encrypted);
        Bytes back(encrypted.size());
        ASSERT_EQ(v.cipher(key.data(), ivPointer, encrypted.data(), encrypted.size(), back.data(),
                           &outLength, v.padding, 0),
                  COMMUTIL_OK)
            << v.name;
        // Comparing up to outLength also proves that the padding was removed: the padded SM4 row
        // goes from 16 bytes back to 5.
        EXPECT_EQ(ToHex(back.data(), outLength), v.plain) << v.name;
    }
}

TEST(CommUtilCipher, PaddingSwitchAndBlockRules) {
    const Bytes key(16, 0x11);
    const Bytes in(16, 0x22);
    Bytes out(48);
    size_t outLength = 0;
    // With padding on, input that already fills a block gains a whole block, so 16 bytes become
    // 32. With padding off the size stays at 16.
    EXPECT_EQ(CommUtil_aes128_ecb(key.data(), in.data(), 16, out.data(), &outLength, 1, 1),
              COMMUTIL_OK);
    EXPECT_EQ(outLength, 32u);
    EXPECT_EQ(CommUtil_aes128_ecb(key.data(), in.data(), 16, out.data(), &outLength, 0, 1),
              COMMUTIL_OK);
    EXPECT_EQ(outLength, 16u);
    // Without padding the input must be whole blocks. 15 bytes are refused with the code of the
    // final step, not as a bad argument.
    EXPECT_EQ(CommUtil_aes128_ecb(key.data(), in.data(), 15, out.data(), &outLength, 0, 1),
              COMMUTIL_CRYPTO_FINAL_FAIL);
}

TEST(CommUtilCipher, WrongPaddingOnDecryptionIsRefused) {
    const Bytes key = FromHex(kSm4Key);
    const Bytes iv = FromHex(kIv16);
    // A block that decrypts to anything but valid PKCS#7: encrypt 16 bytes whose
    // last byte is 0x00 without padding, then decrypt with padding on.
    const Bytes plain(16, 0x00);
    // One block is enough, because with padding off 16 bytes encrypt to exactly 16.
    Bytes block(16);
    size_t length = 0;
    ASSERT_EQ(
        CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 16, block.data(), &length, 0, 1),
        COMMUTIL_OK);
    Bytes out(16);
    // Key and IV are the ones used for encryption, so the block does decrypt to the zeros and only
    // the padding check can fail.
    EXPECT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), block.data(), 16, out.data(), &length, 1, 0),
              COMMUTIL_CRYPTO_FINAL_FAIL);
}

TEST(CommUtilCipher, ArgumentRefusals) {
    const Bytes key(16, 1);
    const Bytes iv(16, 2);
    const Bytes in(16, 3);
    Bytes out(32);
    size_t length = 0;
    // A call's result beside the name that a failure prints.
    struct Case {
        const char* name;
        CommUtilRetCode result;
    };
    // The calls run while this array is initialised, in the order listed and sharing out and
    // length; the loop below only compares. Here a null IV is refused for SM4 and AES, while the
    // DES rows of the table accept one.
    const Case cases[] = {
        {"null key",
         CommUtil_sm4_cbc(nullptr, iv.data(), in.data(), 16, out.data(), &length, 0, 1)},
        {"null iv",
         CommUtil_sm4_cbc(key.data(), nullptr, in.data(), 16, out.data(), &length, 0, 1)},
        {"null iv aes",
         CommUtil_aes256_cbc(key.data(), nullptr, in.data(), 16, out.data(), &length, 0, 1)},
        {"null iv ofb",
         CommUtil_sm4_ofb(key.data(), nullptr, in.data(), 16, out.data(), &length, 0, 1)},
        {"null in", CommUtil_sm4_ecb(key.data(), nullptr, 16, out.data(), &length, 0, 1)},
        {"zero length", CommUtil_sm4_ecb(key.data(), in.data(), 0, out.data(), &length, 0, 1)},
        {"null out", CommUtil_sm4_ecb(key.data(), in.data(), 16, nullptr, &length, 0, 1)},
        {"null out length", CommUtil_sm4_ecb(key.data(), in.data(), 16, out.data(), nullptr, 0, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, COMMUTIL_ARGUMENTBAD) << c.name;
    }
}

// The algorithms are fetched once per process on first use; threads that all
// start cold must still each get the right answers.
TEST(CommUtilCipher, ConcurrentFirstCallsAgree) {
    // Counted atomically because eight threads may add to it. They only count, and the one check
    // after the joins reports.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread has its own key, IV and output buffers, so apart from the constant table the
        // counter is all that this code shares between them.
        threads.emplace_back([&wrong] {
            for (const CipherVector& v : kCipherVectors) {
                const Bytes key = FromHex(v.key);
                const Bytes iv = v.iv != nullptr ? FromHex(v.iv) : Bytes();
                const Bytes plain = FromHex(v.plain);
                Bytes out(plain.size() + 16);
                size_t length = 0;
                // The output is looked at only after a successful return, when length has been
                // set.
                if (v.cipher(key.data(), v.iv != nullptr ? iv.data() : nullptr, plain.data(),
                             plain.size(), out.data(), &length, v.padding, 1) != COMMUTIL_OK ||
                    ToHex(out.data(), length) != v.encrypted) {
                    ++wrong;
                }
            }
        });
    }
    // Every thread must be joined before the counter is read, and before the vector is destroyed:
    // destroying a std::thread that is still joinable ends the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
