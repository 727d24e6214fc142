/*
 * Checks RSA signing, verification, encryption and decryption, where keys are passed as raw byte
 * strings for the modulus and the private exponent. A fixed 1024-bit key gives repeatable answers
 * and block counts, and a generated 2048-bit key covers a second size. Encryption splits long
 * input into blocks, so the tests follow how many blocks come out and whether decryption restores
 * the input. The remaining tests cover buffer lengths, damaged or oversized blocks, and moduli of
 * an unsupported length.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_RSA.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

// Both numbers are big-endian and as long as the modulus. The public exponent is not stored, since
// the public calls take only n; a key used here therefore has to have the exponent those calls
// work with, 65537 for the fixed key.
struct RsaKey {
    Bytes n;
    Bytes d;
};

// A fixed 1024-bit test key (e = 65537) and its PKCS #1 v1.5 SHA-256
// signature over "abc", both made with the library's command-line tool.
const RsaKey kKey1024 = {
    FromHex("b5f279e8c733fa9098af3c390ad774540fd77bab81cca4462d913fb29a72e8302b1e174764844de4b7211e"
            "240b921c2977c267fee691797bc4370ec2f3136d84732ccda166a006780da3defdda98a77b17840eb4c2e4"
            "849768b601e26afd44ae10de30a9ecde547372964cf1015e509a1008c64c65dacfe6d4483a4690a3bff7"),
    FromHex("0470711703dd39ccd35cdb2c4d1e6aa12e6dc47fafc00d7604e0995c43367081d45b7c97ea54ec0d9b863c"
            "5506cf3ecea8345f13320ef496d777bc6d773ecf1a349e26bf5ce3d9d4699883dd3701fdd084ec7ee20bc9"
            "f7182efd291df9704a0dca853f4c3ae7d5a2dbcde20f95627bf44aa67351171a8fd7d70291ed573ace91"),
};
constexpr const char* kSignatureOfAbc =
    "0afe5e0bfb579fd59a81ac12b4f8b7160e2fe04b47bf8fe425b21ce03ceb4ab3e9b0cc7971cc1e6874198030107ec6"
    "b36642a8ecfd6f21721ee3175970c2af827773aeeea7fd6bec98e6d7a67a0b4491660f0289449c787af3a609b3ca61"
    "6546cdaee9b36a69ca329d9aa93ad627ee3cbbaf5dd3676a6f1d1b71746497640930";

// A fresh key of the given size with n and d as k-byte strings.
RsaKey GenerateKey(size_t bits) {
    // The RSA form of this variadic call reads its last argument as a size_t, so bits must keep
    // that type; variadic arguments are not converted to the type the callee expects. The
    // generated key uses OpenSSL's default public exponent, 65537.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits);
    // Both pointers must start as null: EVP_PKEY_get_bn_param then allocates the numbers, and this
    // function has to free them.
    BIGNUM* n = nullptr;
    BIGNUM* d = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d);
    RsaKey out{Bytes(bits / 8), Bytes(bits / 8)};
    // The padded form fills the whole buffer with leading zeros where needed. d can be shorter
    // than the modulus, and without the padding its bytes would sit at the wrong end of the
    // 256-byte string.
    BN_bn2binpad(n, out.n.data(), static_cast<int>(out.n.size()));
    BN_bn2binpad(d, out.d.data(), static_cast<int>(out.d.size()));
    BN_free(n);
    // Clears the private exponent's memory before releasing it, which the public modulus does not
    // need.
    BN_clear_free(d);
    EVP_PKEY_free(key);
    return out;
}

// The key is generated on the first call and reused afterwards, so a run that does not need it
// skips the slow generation.
const RsaKey& Key2048() {
    static const RsaKey key = GenerateKey(2048);
    return key;
}

TEST(CommUtilRsa, KnownSignature) {
    const Bytes message = FromText("abc");
    Bytes signature(128);
    size_t length = signature.size();
    ASSERT_EQ(CommUtil_rsa_private_sig(kKey1024.n.data(), 128, kKey1024.d.data(), 128,
                                       message.data(), message.size(), signature.data(), &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 128u);
    // PKCS #1 v1.5 signatures contain no random part, so the same key and message give the same
    // bytes and an exact comparison works.
    EXPECT_EQ(ToHex(signature), kSignatureOfAbc);
    EXPECT_EQ(CommUtil_rsa_public_verify(kKey1024.n.data(), 128, message.data(), message.size(),
                                         signature.data(), signature.size()),
              COMMUTIL_OK);
}

TEST(CommUtilRsa, SignatureVerifiesAndChangesAreRefused) {
    const RsaKey& key = Key2048();
    Bytes message = FromText("firmware image digest input");
    Bytes signature(256);
    size_t length = 255;
    EXPECT_EQ(CommUtil_rsa_private_sig(key.n.data(), 256, key.d.data(), 256, message.data(),
                                       message.size(), signature.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    // Signing leaves length alone when the buffer is too small, unlike the padded encryption and
    // decryption calls, which report the size they need.
    EXPECT_EQ(length, 255u);
    length = signature.size();
    ASSERT_EQ(CommUtil_rsa_private_sig(key.n.data(), 256, key.d.data(), 256, message.data(),
                                       message.size(), signature.data(), &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(CommUtil_rsa_public_verify(key.n.data(), 256, message.data(), message.size(),
                                         signature.data(), length),
              COMMUTIL_OK);
    // One flipped bit in the message must break verification. The same XOR below restores it, so
    // the last check fails only because the signature is one byte short.
    message[3] ^= 1;
    EXPECT_EQ(CommUtil_rsa_public_verify(key.n.data(), 256, message.data(), message.size(),
                                         signature.data(), length),
              COMMUTIL_CRYPTO_FAIL);
    message[3] ^= 1;
    EXPECT_EQ(CommUtil_rsa_public_verify(key.n.data(), 256, message.data(), message.size(),
                                         signature.data(), length - 1),
              COMMUTIL_CRYPTO_FAIL);
}

// Each padded block carries at most 128 - 11 = 117 bytes. 300 bytes split into 117, 117 and 66,
// giving three blocks or 384 bytes; 118 bytes already need a second block. Raw mode adds nothing,
// so its input must be a multiple of 128, which 200 is not.
TEST(CommUtilRsa, BlockCountsAndRoundTrips) {
    struct Case {
        const char* name;
        bool padding;
        size_t inLength;
        CommUtilRetCode result;
        size_t outLength;
    };
    // k = 128; with padding m = 117.
    const Case cases[] = {
        {"pkcs1 300 bytes", true, 300, COMMUTIL_OK, 384},
        {"pkcs1 117 bytes", true, 117, COMMUTIL_OK, 128},
        {"pkcs1 118 bytes", true, 118, COMMUTIL_OK, 256},
        {"raw 256 bytes", false, 256, COMMUTIL_OK, 256},
        {"raw 200 bytes", false, 200, COMMUTIL_ARGUMENTBAD, 0},
    };
    for (const Case& c : cases) {
        Bytes plain(c.inLength);
        for (size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<unsigned char>(i * 31 + 7);
        }
        // Padded blocks need no such adjustment, because the padding itself begins with a zero
        // byte.
        if (!c.padding) {
            for (size_t i = 0; i < plain.size(); i += 128) {
                plain[i] = 0;  // each raw block below the modulus
            }
        }
        auto encrypt =
            c.padding ? CommUtil_rsa_public_encrypt_padding : CommUtil_rsa_public_encrypt;
        auto decrypt =
            c.padding ? CommUtil_rsa_private_decrypt_padding : CommUtil_rsa_private_decrypt;
        size_t length = 0;
        // With a null output the call only reports the size needed, and it already refuses a bad
        // input length, so the refused row ends after this check.
        ASSERT_EQ(encrypt(kKey1024.n.data(), 128, plain.data(), plain.size(), nullptr, &length),
                  c.result)
            << c.name;
        if (c.result != COMMUTIL_OK) {
            continue;
        }
        EXPECT_EQ(length, c.outLength) << c.name;
        Bytes cipher(length);
        ASSERT_EQ(
            encrypt(kKey1024.n.data(), 128, plain.data(), plain.size(), cipher.data(), &length),
            COMMUTIL_OK)
            << c.name;
        // Sized like the ciphertext, which is an upper limit for the plaintext. Padded decryption
        // returns less, for example 300 of 384 bytes, so the buffer is cut to backLength before
        // the comparison, which also compares sizes.
        Bytes back(c.outLength);
        size_t backLength = back.size();
        ASSERT_EQ(decrypt(kKey1024.n.data(), 128, kKey1024.d.data(), 128, cipher.data(),
                          cipher.size(), back.data(), &backLength),
                  COMMUTIL_OK)
            << c.name;
        back.resize(backLength);
        EXPECT_EQ(back, plain) << c.name;
    }
}

TEST(CommUtilRsa, LengthRulesAndBadInput) {
    const Bytes plain(300, 0x42);
    Bytes cipher(384);
    size_t length = 383;
    EXPECT_EQ(CommUtil_rsa_public_encrypt_padding(kKey1024.n.data(), 128, plain.data(), 300,
                                                  cipher.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 384u);
    // Reuses the 384 that the refused call has just written to length.
    ASSERT_EQ(CommUtil_rsa_public_encrypt_padding(kKey1024.n.data(), 128, plain.data(), 300,
                                                  cipher.data(), &length),
              COMMUTIL_OK);

    size_t plainLength = 0;
    // The size query returns the exact 300, not the upper limit of 3 * 117 = 351. The last block's
    // length is known only from its padding, so finding it takes the private key.
    EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(kKey1024.n.data(), 128, kKey1024.d.data(), 128,
                                                   cipher.data(), 384, nullptr, &plainLength),
              COMMUTIL_OK);
    EXPECT_EQ(plainLength, 300u);
    Bytes back(300);
    plainLength = 299;
    EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(kKey1024.n.data(), 128, kKey1024.d.data(), 128,
                                                   cipher.data(), 384, back.data(), &plainLength),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(plainLength, 300u);

    // A block whose padding does not check out is refused.
    Bytes raw(128, 0x00);
    raw[1] = 0x01;  // type 1 (signature) padding, not encryption padding
    // Bytes 2 to 99 become the 0xFF filler and the zero at index 100 ends it, so this is
    // well-formed type 1 padding and only the type is wrong for decryption. The leading zero keeps
    // the block below the modulus.
    std::fill(raw.begin() + 2, raw.begin() + 100, 0xFF);
    Bytes badBlock(128);
    length = badBlock.size();
    // Raw encryption adds no padding of its own, so decryption gets back exactly this block.
    ASSERT_EQ(CommUtil_rsa_public_encrypt(kKey1024.n.data(), 128, raw.data(), 128, badBlock.data(),
                                          &length),
              COMMUTIL_OK);
    plainLength = back.size();
    EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(kKey1024.n.data(), 128, kKey1024.d.data(), 128,
                                                   badBlock.data(), 128, back.data(), &plainLength),
              COMMUTIL_CRYPTO_FAIL);

    // A raw block not below the modulus cannot be encrypted.
    const Bytes high(128, 0xFF);
    // The whole 384 bytes are offered and the input is exactly one block, so only its value is at
    // issue: it starts with 0xFF, the modulus with 0xb5.
    length = cipher.size();
    EXPECT_EQ(CommUtil_rsa_public_encrypt(kKey1024.n.data(), 128, high.data(), 128, cipher.data(),
                                          &length),
              COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_Inner_rsa_public_encrypt(2, kKey1024.n.data(), 128, plain.data(), 100,
                                                cipher.data(), &length),
              COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilRsa, ModulusOfOtherLengthsIsRefusedEverywhere) {
    const Bytes n(125, 0xC1);  // a 1000-bit key
    const Bytes d(125, 0x11);
    // The sizes used below would suit a 125-byte modulus: 125 and 250 bytes are whole blocks and
    // 10 bytes fit a padded one. That leaves the modulus length as the reason for refusal. The
    // buffer also holds the 128 bytes read by the final call, where d is one byte shorter than n.
    const Bytes data(250, 0x01);
    Bytes out(512);
    size_t length = out.size();
    EXPECT_EQ(CommUtil_rsa_private_sig(n.data(), 125, d.data(), 125, data.data(), 10, out.data(),
                                       &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_rsa_public_verify(n.data(), 125, data.data(), 10, out.data(), 125),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_rsa_public_encrypt(n.data(), 125, data.data(), 125, out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(
        CommUtil_rsa_public_encrypt_padding(n.data(), 125, data.data(), 10, out.data(), &length),
        COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_rsa_private_decrypt(n.data(), 125, d.data(), 125, data.data(), 125,
                                           out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 125, d.data(), 125, data.data(), 250,
                                                   out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    // Private exponent and modulus of different lengths.
    EXPECT_EQ(CommUtil_rsa_private_decrypt(kKey1024.n.data(), 128, kKey1024.d.data(), 127,
                                           data.data(), 128, out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
}

}  // namespace
