/*
 * Checks the SM2 calls of the crypto library with freshly generated keys: key generation,
 * signatures over messages and over ready digests, encryption, and the rules for arguments and
 * buffers. Generate, Sign and Verify wrap the library calls and fix the key sizes, so the tests
 * can pass plain byte vectors. MessageDigest rebuilds, with OpenSSL supplying the curve constants,
 * the digest that a message signature covers, which ties the message calls to the digest calls.
 * Output lengths work in both directions: the capacity goes in and the real or required size comes
 * out.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

// Both keys are raw fixed-width values: the public key is X then Y, 32 bytes each with no leading
// format byte, and the private key is a 32-byte scalar.
struct KeyPair {
    Bytes publicKey = Bytes(64);
    Bytes privateKey = Bytes(32);
};

// The checks are EXPECT because a fatal gtest assertion needs a function returning void. After a
// failed generation the pair still comes back, so the calling test runs on and may report
// follow-up failures.
KeyPair Generate() {
    KeyPair pair;
    size_t publicLength = pair.publicKey.size();
    size_t privateLength = pair.privateKey.size();
    EXPECT_EQ(CommUtil_sm2_genkey(pair.publicKey.data(), &publicLength, pair.privateKey.data(),
                                  &privateLength),
              COMMUTIL_OK);
    EXPECT_EQ(publicLength, 64u);
    EXPECT_EQ(privateLength, 32u);
    return pair;
}

// An empty userId is passed as a null pointer with length 0, which stands for the default
// identifier. The signature size is checked here, so callers can take 64 bytes as given.
Bytes Sign(const KeyPair& pair, const Bytes& userId, const Bytes& message) {
    Bytes signature(64);
    size_t length = signature.size();
    EXPECT_EQ(CommUtil_sm2_signature(pair.privateKey.data(), 32,
                                     userId.empty() ? nullptr : userId.data(), userId.size(),
                                     message.data(), message.size(), signature.data(), &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    return signature;
}

// Hands back the library's code without checking it, since the tests expect refusals as well as
// successes. An empty userId is treated as in Sign.
CommUtilRetCode Verify(const KeyPair& pair, const Bytes& userId, const Bytes& message,
                       const Bytes& signature) {
    return CommUtil_sm2_verify_signature(
        pair.publicKey.data(), 64, userId.empty() ? nullptr : userId.data(), userId.size(),
        message.data(), message.size(), signature.data(), signature.size());
}

// SM3(Z || message) with Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA).
Bytes MessageDigest(const Bytes& publicKey, const Bytes& userId, const Bytes& message) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    BIGNUM* a = BN_new();
    BIGNUM* b = BN_new();
    EC_GROUP_get_curve(group, nullptr, a, b, nullptr);
    // ENTL is the identifier's length in bits, as two bytes with the high one first. A 16-byte
    // identifier gives 128, so 00 80; an 18-byte one gives 144, so 00 90.
    Bytes zInput = {static_cast<unsigned char>(userId.size() * 8 >> 8),
                    static_cast<unsigned char>(userId.size() * 8)};
    zInput.insert(zInput.end(), userId.begin(), userId.end());
    Bytes field(32);
    // Padding to 32 bytes keeps the fields at fixed places in the hash input. An unpadded
    // conversion drops leading zero bytes and would shift everything after them.
    BN_bn2binpad(a, field.data(), 32);
    zInput.insert(zInput.end(), field.begin(), field.end());
    BN_bn2binpad(b, field.data(), 32);
    zInput.insert(zInput.end(), field.begin(), field.end());
    // The base point is 64 bytes, X then Y, already at full width, so it needs no padding.
    const Bytes generator = FromHex(
        "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7"
        "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0");
    zInput.insert(zInput.end(), generator.begin(), generator.end());
    zInput.insert(zInput.end(), publicKey.begin(), publicKey.end());
    BN_free(a);
    BN_free(b);
    EC_GROUP_free(group);

    Bytes digest(32);
    size_t length = digest.size();
    CommUtil_sm3(zInput.data(), zInput.size(), digest.data(), &length);
    // The vector held Z until now; with the message appended it becomes the input of the second
    // hash.
    digest.insert(digest.end(), message.begin(), message.end());
    Bytes e(32);
    CommUtil_sm3(digest.data(), digest.size(), e.data(), &length);
    return e;
}

// A signature is bound to the identifier it was made with. Leaving the identifier out when
// verifying must equal naming the 16-byte default, and any other mix must fail.
TEST(CommUtilSm2, SignatureUserIdentifierRules) {
    const KeyPair pair = Generate();
    const Bytes message = FromText("message digest");
    const Bytes defaultId = FromText("1234567812345678");
    const Bytes otherId = FromText("ALICE123@YAHOO.COM");

    const Bytes withDefault = Sign(pair, defaultId, message);
    EXPECT_EQ(Verify(pair, {}, message, withDefault), COMMUTIL_OK);
    EXPECT_EQ(Verify(pair, defaultId, message, withDefault), COMMUTIL_OK);
    EXPECT_EQ(Verify(pair, otherId, message, withDefault), COMMUTIL_CRYPTO_FINAL_FAIL);

    const Bytes withOther = Sign(pair, otherId, message);
    EXPECT_EQ(Verify(pair, otherId, message, withOther), COMMUTIL_OK);
    EXPECT_EQ(Verify(pair, {}, message, withOther), COMMUTIL_CRYPTO_FINAL_FAIL);

    Bytes changed = message;
    // One flipped bit in the message, with the right key and identifier, has to be enough for a
    // refusal.
    changed[0] ^= 1;
    EXPECT_EQ(Verify(pair, otherId, changed, withOther), COMMUTIL_CRYPTO_FINAL_FAIL);

    // The message signature is a digest signature over SM3(Z || message).
    EXPECT_EQ(CommUtil_sm2_verify_signature_core(
                  pair.publicKey.data(), 64, MessageDigest(pair.publicKey, otherId, message).data(),
                  32, withOther.data(), 64),
              COMMUTIL_OK);
    // The same holds for the default identifier: its 16 bytes and their bit length are hashed like
    // those of any other, not skipped.
    EXPECT_EQ(
        CommUtil_sm2_verify_signature_core(pair.publicKey.data(), 64,
                                           MessageDigest(pair.publicKey, defaultId, message).data(),
                                           32, withDefault.data(), 64),
        COMMUTIL_OK);
}

// Signs a 32-byte digest directly, with no identifier involved. A mismatch gives
// COMMUTIL_CRYPTO_FAIL here, whereas the message-level call gives COMMUTIL_CRYPTO_FINAL_FAIL.
TEST(CommUtilSm2, DigestSignature) {
    const KeyPair pair = Generate();
    const Bytes digest(32, 0xA7);
    // The buffer is 6 bytes larger than a signature and filled with 0xEE, so zeros behind byte 63
    // show that the call clears the whole stated capacity, not just the part it fills.
    Bytes signature(70, 0xEE);
    size_t length = signature.size();
    ASSERT_EQ(CommUtil_sm2_signature_core(pair.privateKey.data(), 32, digest.data(), 32,
                                          signature.data(), &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(Bytes(signature.begin() + 64, signature.end()), Bytes(6, 0));  // buffer cleared
    EXPECT_EQ(CommUtil_sm2_verify_signature_core(pair.publicKey.data(), 64, digest.data(), 32,
                                                 signature.data(), 64),
              COMMUTIL_OK);
    // Byte 40 lies in the second 32-byte half of the signature.
    signature[40] ^= 0x04;
    EXPECT_EQ(CommUtil_sm2_verify_signature_core(pair.publicKey.data(), 64, digest.data(), 32,
                                                 signature.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    const Bytes other = Generate().publicKey;
    // Flipping the same bit again restores the valid signature, so the next refusal can come only
    // from the foreign key.
    signature[40] ^= 0x04;
    EXPECT_EQ(CommUtil_sm2_verify_signature_core(other.data(), 64, digest.data(), 32,
                                                 signature.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    Bytes offCurve = pair.publicKey;
    // Changing the last byte of Y while X stays the same moves the point off the curve. The test
    // pins that this is refused, not which code is returned.
    offCurve[63] ^= 1;
    EXPECT_NE(CommUtil_sm2_verify_signature_core(offCurve.data(), 64, digest.data(), 32,
                                                 signature.data(), 64),
              COMMUTIL_OK);
}

// The ciphertext is C1 (64 bytes), C3 (32 bytes), then C2, which is as long as the plaintext. The
// total is therefore 96 + n, for example 106 bytes for 10.
TEST(CommUtilSm2, EncryptionRoundTripAndTampering) {
    const KeyPair pair = Generate();
    for (size_t n : {1u, 10u, 100u}) {
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i) {
            plain[i] = static_cast<unsigned char>(i * 13);
        }
        // A null output buffer asks for the size; the reported value then serves as the capacity
        // of the real call.
        size_t length = 0;
        ASSERT_EQ(
            CommUtil_sm2_encrypt(pair.publicKey.data(), 64, plain.data(), n, nullptr, &length),
            COMMUTIL_OK);
        EXPECT_EQ(length, 96 + n);
        Bytes cipher(length);
        ASSERT_EQ(CommUtil_sm2_encrypt(pair.publicKey.data(), 64, plain.data(), n, cipher.data(),
                                       &length),
                  COMMUTIL_OK);
        EXPECT_EQ(length, 96 + n);

        Bytes back(n);
        size_t backLength = back.size();
        ASSERT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, cipher.data(), cipher.size(),
                                       back.data(), &backLength),
                  COMMUTIL_OK);
        EXPECT_EQ(backLength, n);
        EXPECT_EQ(back, plain);

        // One flipped byte in C1, C3 or C2 is refused.
        for (size_t at : {size_t{5}, size_t{70}, size_t{96}}) {
            Bytes tampered = cipher;
            tampered[at] ^= 0x01;
            // Decryption may rewrite the length, so the full capacity is set again before each
            // attempt; otherwise a leftover value could cause a buffer error instead of the
            // expected refusal.
            backLength = back.size();
            EXPECT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, tampered.data(),
                                           tampered.size(), back.data(), &backLength),
                      COMMUTIL_CRYPTO_FAIL)
                << n << " at " << at;
        }
        const Bytes otherKey = Generate().privateKey;
        backLength = back.size();
        EXPECT_EQ(CommUtil_sm2_decrypt(otherKey.data(), 32, cipher.data(), cipher.size(),
                                       back.data(), &backLength),
                  COMMUTIL_CRYPTO_FAIL);
    }
}

// Most cases have one thing wrong and sit right at a limit, so a changed comparison shows up. The
// order matters, because some calls use the length reported by the call before.
TEST(CommUtilSm2, LengthAndArgumentRules) {
    const KeyPair pair = Generate();
    const Bytes cipher(96, 0x01);
    size_t length = 99;
    // 95 bytes cannot hold C1 and C3. At 96 bytes the size query succeeds with an empty plaintext,
    // and the filler content does not matter because nothing is decrypted.
    EXPECT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, cipher.data(), 95, nullptr, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, cipher.data(), 96, nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 0u);
    const Bytes longer(106, 0x01);
    unsigned char plain[16] = {};
    // 106 bytes of ciphertext carry 106 - 96 = 10 bytes of plaintext, so a capacity of 9 is one
    // short and the needed 10 is reported.
    length = 9;
    EXPECT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, longer.data(), longer.size(), plain,
                                   &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 10u);

    const Bytes message(10, 0x33);
    unsigned char out[128] = {};
    length = 105;
    EXPECT_EQ(CommUtil_sm2_encrypt(pair.publicKey.data(), 64, message.data(), 10, out, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 106u);
    // The length now holds the reported 106, enough for this message, so the 63-byte key is the
    // reason for the refusal.
    EXPECT_EQ(CommUtil_sm2_encrypt(pair.publicKey.data(), 63, message.data(), 10, out, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_sm2_encrypt(pair.publicKey.data(), 64, message.data(), 0, out, &length),
              COMMUTIL_ARGUMENTBAD);
    Bytes offCurve = pair.publicKey;
    offCurve[10] ^= 1;
    length = sizeof(out);
    EXPECT_NE(CommUtil_sm2_encrypt(offCurve.data(), 64, message.data(), 10, out, &length),
              COMMUTIL_OK);

    length = 0;
    EXPECT_EQ(CommUtil_sm2_signature(pair.privateKey.data(), 32, nullptr, 0, message.data(), 10,
                                     nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    length = 63;
    EXPECT_EQ(CommUtil_sm2_signature(pair.privateKey.data(), 32, nullptr, 0, message.data(), 10,
                                     out, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(CommUtil_sm2_signature(pair.privateKey.data(), 31, nullptr, 0, message.data(), 10,
                                     out, &length),
              COMMUTIL_ARGUMENTBAD);
    // An empty message is an argument error and not a failed verification.
    EXPECT_EQ(CommUtil_sm2_verify_signature(pair.publicKey.data(), 64, nullptr, 0, message.data(),
                                            0, out, 64),
              COMMUTIL_ARGUMENTBAD);
    // The digest call takes no shorter input: 10 bytes are refused where 32 are needed.
    EXPECT_EQ(
        CommUtil_sm2_verify_signature_core(pair.publicKey.data(), 64, message.data(), 10, out, 64),
        COMMUTIL_ARGUMENTBAD);

    size_t publicLength = 63;
    size_t privateLength = 32;
    unsigned char publicKey[64] = {};
    unsigned char privateKey[32] = {};
    EXPECT_EQ(CommUtil_sm2_genkey(publicKey, &publicLength, privateKey, &privateLength),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(publicLength, 64u);
    // The failed call above has set publicLength to 64, so now the private buffer alone is one
    // byte short.
    privateLength = 31;
    EXPECT_EQ(CommUtil_sm2_genkey(publicKey, &publicLength, privateKey, &privateLength),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(privateLength, 32u);
    // A null key buffer is refused here and is not taken as a size query, unlike the output
    // buffers of encryption and signing.
    EXPECT_EQ(CommUtil_sm2_genkey(publicKey, &publicLength, nullptr, &privateLength),
              COMMUTIL_ARGUMENTBAD);
}

// The bytes come from a fixed seed, so a failure can be repeated. The state runs on between
// lengths, which gives each buffer different content.
TEST(CommUtilSm2, GarbageCiphertextIsRefused) {
    const KeyPair pair = Generate();
    uint32_t state = 0x12345678;
    for (size_t length : {96u, 97u, 128u, 300u}) {
        Bytes garbage(length);
        for (unsigned char& byte : garbage) {
            state = state * 1103515245u + 12345u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<unsigned char>(state >> 24);
        }
        Bytes plain(length);
        // The plaintext buffer is as large as the ciphertext, so a lack of space cannot hide the
        // expected refusal.
        size_t plainLength = plain.size();
        EXPECT_EQ(CommUtil_sm2_decrypt(pair.privateKey.data(), 32, garbage.data(), garbage.size(),
                                       plain.data(), &plainLength),
                  COMMUTIL_CRYPTO_FAIL)
            << length;
        // The signature passed here is 96 to 300 bytes long, never 64. A wrong signature length
        // thus counts as a failed verification, not as a bad argument.
        EXPECT_EQ(
            CommUtil_sm2_verify_signature(pair.publicKey.data(), 64, nullptr, 0, garbage.data(),
                                          garbage.size(), garbage.data(), garbage.size()),
            COMMUTIL_CRYPTO_FINAL_FAIL)
            << length;
    }
}

// Derives the public key again from the private one through the general curve call, so both paths
// must agree on the curve and the byte order.
TEST(CommUtilSm2, GeneratedKeysMatch) {
    for (int round = 0; round < 4; ++round) {
        const KeyPair pair = Generate();
        Bytes derived(64);
        size_t length = derived.size();
        ASSERT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_SM2, pair.privateKey.data(), 32,
                                                derived.data(), &length),
                  COMMUTIL_OK);
        EXPECT_EQ(derived, pair.publicKey);
    }
}

}  // namespace
