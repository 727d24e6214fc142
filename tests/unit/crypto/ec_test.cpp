/*
 * Tests the elliptic-curve functions: point arithmetic and compression, curve selection, ECDSA
 * signing, verification and key recovery, and Ed25519. The loops over kCurves run the same checks
 * on secp256k1, P-256 and SM2, with PublicOf, Scalar and OrderMinus building the keys and points.
 * Points are X || Y and signatures r || s, 32 bytes a half and without a prefix byte. Length
 * arguments carry a capacity in and a size out, so a test that goes on with the same variable
 * depends on what the previous call left there.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/obj_mac.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_group_ecdsa.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

// The facts of one curve, as hex text: a 64-byte generator and a 32-byte order. Some tests pick a
// curve by position, 0 for secp256k1 and 1 for P-256, so the order of the table matters.
struct CurveFacts {
    const char* name;
    uint32_t type;
    int nid;
    const char* generator;  // X || Y
    const char* order;
};

// Generators and orders as published in SEC 2, FIPS 186 and GB/T 32918.5.
const CurveFacts kCurves[] = {
    {"secp256k1", EC_CURVE_SECP256K1, NID_secp256k1,
     "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
     "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8",
     "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"},
    {"P-256", EC_CURVE_P256, NID_X9_62_prime256v1,
     "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
     "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
    {"SM2", EC_CURVE_SM2, NID_sm2,
     "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7"
     "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0",
     "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"},
};

// Builds a 32-byte big-endian scalar from a small number. Only the low 8 bits are kept, so values
// above 255 would be cut.
Bytes Scalar(unsigned value) {
    Bytes scalar(32, 0);
    scalar[31] = static_cast<unsigned char>(value);
    return scalar;
}

// Multiplies the generator by the scalar and cuts the buffer to the reported length, so that the
// point at infinity comes back as an empty vector. A failure is recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value.
Bytes PublicOf(uint32_t type, const Bytes& privateKey) {
    Bytes point(64);
    size_t length = point.size();
    EXPECT_EQ(CommUtil_ec_private2public_ex(type, privateKey.data(), privateKey.size(),
                                            point.data(), &length),
              COMMUTIL_OK);
    point.resize(length);
    return point;
}

// n - k as 32 bytes, from the hex order.
Bytes OrderMinus(const char* orderHex, const Bytes& k) {
    // BN_hex2bn allocates the number only if the pointer is null beforehand. Both numbers belong
    // to this function and are freed below.
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, orderHex);
    BIGNUM* value = BN_bin2bn(k.data(), static_cast<int>(k.size()), nullptr);
    BN_sub(value, n, value);
    Bytes out(32);
    // Pads with leading zeros to 32 bytes, so that a small result still has the fixed width the
    // curve calls expect.
    BN_bn2binpad(value, out.data(), 32);
    BN_free(n);
    BN_free(value);
    return out;
}

TEST(CommUtilEcPoints, GeneratorOrderAndArithmetic) {
    for (const CurveFacts& c : kCurves) {
        // One times the generator is the generator itself, which ties the private-to-public step
        // to the published point.
        EXPECT_EQ(ToHex(PublicOf(c.type, Scalar(1))), c.generator) << c.name;

        unsigned char order[32] = {};
        size_t length = sizeof(order);
        ASSERT_EQ(CommUtil_ec_get_order_ex(c.type, order, &length), COMMUTIL_OK) << c.name;
        EXPECT_EQ(ToHex(order, length), c.order) << c.name;

        // G + G = 2G; G + (-G) is the point at infinity, written as 0 bytes.
        const Bytes g = FromHex(c.generator);
        Bytes sum(64);
        length = sum.size();
        ASSERT_EQ(CommUtil_ec_point_add_ex(c.type, g.data(), 64, g.data(), 64, sum.data(), &length),
                  COMMUTIL_OK);
        EXPECT_EQ(sum, PublicOf(c.type, Scalar(2))) << c.name;
        // (n - 1)G equals -G because nG is the point at infinity.
        const Bytes minusG = PublicOf(c.type, OrderMinus(c.order, Scalar(1)));
        // Set back to the full capacity, since the previous call used length for its result.
        length = sum.size();
        ASSERT_EQ(
            CommUtil_ec_point_add_ex(c.type, g.data(), 64, minusG.data(), 64, sum.data(), &length),
            COMMUTIL_OK);
        // Infinity is a success with length 0, not an error. A private scalar of 0 leads to the
        // same empty result below.
        EXPECT_EQ(length, 0u) << c.name;
        EXPECT_TRUE(PublicOf(c.type, Scalar(0)).empty()) << c.name;

        // The return value is the answer itself: 0 means the point is valid and not infinity. For
        // bad input the same value carries an error code, as the next tests show.
        EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(c.type, g.data(), 64), 0u) << c.name;
    }
}

TEST(CommUtilEcPoints, CompressionRoundTrip) {
    for (const CurveFacts& c : kCurves) {
        // Several multiples, so that the Y values are not tied to one fixed point for each curve.
        for (unsigned k : {1u, 2u, 3u, 7u}) {
            const Bytes point = PublicOf(c.type, Scalar(k));
            unsigned char compressed[33] = {};
            size_t length = sizeof(compressed);
            ASSERT_EQ(CommUtil_ec_point2compress_ex(c.type, point.data(), 64, compressed, &length),
                      COMMUTIL_OK);
            EXPECT_EQ(length, 33u);
            // The prefix holds the parity of Y, whose last byte is point[63]: 02 for even, 03 for
            // odd. Decompression needs it to choose between the two Y values that share an X.
            EXPECT_EQ(compressed[0], 0x02 + (point[63] & 1)) << c.name << k;
            Bytes back(64);
            length = back.size();
            ASSERT_EQ(CommUtil_ec_compress2point_ex(c.type, compressed, 33, back.data(), &length),
                      COMMUTIL_OK);
            EXPECT_EQ(back, point) << c.name << k;
        }
    }
    // The generator of secp256k1 has an even Y.
    unsigned char compressed[33] = {};
    size_t length = sizeof(compressed);
    const Bytes g = FromHex(kCurves[0].generator);
    ASSERT_EQ(CommUtil_ec_point2compress_ex(EC_CURVE_SECP256K1, g.data(), 64, compressed, &length),
              COMMUTIL_OK);
    // Y ends in b8, which is even, so the result is 02 followed by the 32 bytes of X.
    EXPECT_EQ(ToHex(compressed, 33), "02" + ToHex(g.data(), 32));
}

TEST(CommUtilEcPoints, MalformedInputIsRefused) {
    Bytes offCurve = FromHex(kCurves[0].generator);
    // Changes Y from ...b8 to ...b9 and keeps X. Only two Y values fit an X, so the point is no
    // longer on the curve.
    offCurve[63] ^= 1;
    Bytes out(64);
    size_t length = out.size();
    EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(EC_CURVE_SECP256K1, offCurve.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_ec_point_add_ex(EC_CURVE_SECP256K1, offCurve.data(), 64, offCurve.data(), 64,
                                       out.data(), &length),
              COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(
        CommUtil_ec_point2compress_ex(EC_CURVE_P256, offCurve.data(), 64, out.data(), &length),
        COMMUTIL_CRYPTO_FAIL);
    Bytes badCompressed(33, 0xFF);
    // A compressed point starts with 02 or 03, so 05 is refused whatever follows.
    badCompressed[0] = 0x05;
    EXPECT_EQ(
        CommUtil_ec_compress2point_ex(EC_CURVE_SM2, badCompressed.data(), 33, out.data(), &length),
        COMMUTIL_CRYPTO_FAIL);
    // A length of 63 is a bad argument, while a full-length point that is not on the curve is a
    // crypto failure.
    EXPECT_EQ(CommUtil_ec_point_add_ex(EC_CURVE_P256, offCurve.data(), 63, offCurve.data(), 64,
                                       out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilEcPoints, SizeQueriesAndShortBuffers) {
    const Bytes one = Scalar(1);
    size_t length = 0;
    EXPECT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_P256, one.data(), 32, nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    Bytes out(64);
    // One byte short: the call fails and writes the needed 64 back.
    length = 63;
    EXPECT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_P256, one.data(), 32, out.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 64u);
    // Enough for X but not for the prefix byte, so 33 is asked for.
    length = 32;
    const Bytes g = FromHex(kCurves[1].generator);
    EXPECT_EQ(CommUtil_ec_point2compress_ex(EC_CURVE_P256, g.data(), 64, out.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 33u);
    // length still holds 33 from the call above and has to come back as the order's 32.
    EXPECT_EQ(CommUtil_ec_get_order_ex(EC_CURVE_P256, nullptr, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 32u);
    // A private key has to be exactly as long as the curve's scalars; 31 bytes are not padded.
    EXPECT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_P256, one.data(), 31, out.data(), &length),
              COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilEcDispatch, CurveTypeRules) {
    const Bytes g = FromHex(kCurves[0].generator);
    const Bytes hash(32, 0x11);
    const Bytes signature(64, 0x22);
    Bytes out(64);
    size_t length = out.size();
    // A call's result beside the code expected for it; the codes differ from row to row.
    struct Case {
        const char* name;
        CommUtilRetCode result;
        CommUtilRetCode expected;
    };
    // The calls run in this order while the array is built. The hash and the signature are mere
    // filler, since these rows are decided by the curve type. Ed25519 is "not supported" for point
    // work but a plain failure for recovery, and SM2 is a bad argument for both verification and
    // recovery. In the last row 0x100 has a low byte of 0, and the expected 0 means "not
    // infinity".
    const Case cases[] = {
        {"add ed25519",
         CommUtil_ec_point_add_ex(EC_CURVE_ED25519, g.data(), 64, g.data(), 64, out.data(),
                                  &length),
         COMMUTIL_NOT_SUPPORTED},
        {"add type 4", CommUtil_ec_point_add_ex(4, g.data(), 64, g.data(), 64, out.data(), &length),
         COMMUTIL_ARGUMENTBAD},
        {"order ed25519", CommUtil_ec_get_order_ex(EC_CURVE_ED25519, out.data(), &length),
         COMMUTIL_NOT_SUPPORTED},
        {"compress ed25519",
         CommUtil_ec_point2compress_ex(EC_CURVE_ED25519, g.data(), 64, out.data(), &length),
         COMMUTIL_NOT_SUPPORTED},
        {"infinity ed25519", CommUtil_ec_point_is_infinity_ex(EC_CURVE_ED25519, g.data(), 64),
         COMMUTIL_NOT_SUPPORTED},
        {"verify sm2 curve",
         CommUtil_ec_verify_signature_ex(EC_CURVE_SM2, g.data(), 64, hash.data(), 32,
                                         signature.data(), 64),
         COMMUTIL_ARGUMENTBAD},
        {"recover ed25519",
         CommUtil_ec_recover_public_ex(EC_CURVE_ED25519, 0, hash.data(), 32, signature.data(), 64,
                                       out.data(), &length),
         COMMUTIL_FAIL},
        {"recover sm2 curve",
         CommUtil_ec_recover_public_ex(EC_CURVE_SM2, 0, hash.data(), 32, signature.data(), 64,
                                       out.data(), &length),
         COMMUTIL_ARGUMENTBAD},
        // Only the low 8 bits select the curve.
        {"type 0x100 is secp256k1", CommUtil_ec_point_is_infinity_ex(0x100, g.data(), 64), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
}

// s must not exceed n / 2.
bool IsLowS(const unsigned char* signature, const char* orderHex) {
    // Halves the order in place. The order is odd, so the half is rounded down: with n = 7 the
    // limit is 3, and of the pair 3 and 4 = 7 - 3 only 3 counts as low.
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, orderHex);
    BN_rshift1(n, n);
    // s is the second half of the 64 bytes.
    BIGNUM* s = BN_bin2bn(signature + 32, 32, nullptr);
    const bool low = BN_cmp(s, n) <= 0;
    BN_free(n);
    BN_free(s);
    return low;
}

TEST(CommUtilEcdsa, SignaturesAreLowSCanonicalVerifiedAndRecoverable) {
    // One private key serves all three curves, as it is below each of their orders.
    const Bytes privateKey =
        FromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    for (const CurveFacts& c : kCurves) {
        const Bytes publicKey = PublicOf(c.type, privateKey);
        // The hash changes in every round, from 0x30 to 0x37 repeated. About half of all raw
        // signatures have a high s, so eight rounds would very likely show a signer that does not
        // bring s down.
        for (int round = 0; round < 8; ++round) {
            const Bytes hash(32, static_cast<unsigned char>(0x30 + round));
            unsigned char signature[64] = {};
            size_t length = sizeof(signature);
            ASSERT_EQ(CommUtil_ec_signature_ex(c.type, privateKey.data(), 32, publicKey.data(), 64,
                                               hash.data(), 32, signature, &length),
                      COMMUTIL_OK)
                << c.name;
            EXPECT_EQ(length, 64u);
            EXPECT_TRUE(IsLowS(signature, c.order)) << c.name;
            // Here the return value is a yes or no: 1 for canonical.
            EXPECT_EQ(CommUtil_Inner_ec_is_canonical(signature, 64), 1u) << c.name;
            if (c.type == EC_CURVE_SM2) {
                continue;  // neither verification nor recovery exists on this curve
            }
            EXPECT_EQ(CommUtil_ec_verify_signature_ex(c.type, publicKey.data(), 64, hash.data(), 32,
                                                      signature, 64),
                      COMMUTIL_OK)
                << c.name;
            // A signature fits two candidate points R, told apart by the id, and each leads to a
            // different key. Exactly one id must therefore give the signer's key; the other may
            // fail or return some other key, and neither counts.
            int recovered = 0;
            for (uint8_t id : {0, 1}) {
                Bytes key(64);
                size_t keyLength = key.size();
                const CommUtilRetCode ret = CommUtil_ec_recover_public_ex(
                    c.type, id, hash.data(), 32, signature, 64, key.data(), &keyLength);
                recovered += ret == COMMUTIL_OK && key == publicKey ? 1 : 0;
            }
            EXPECT_EQ(recovered, 1) << c.name;
        }
    }
}

TEST(CommUtilEcdsa, VerificationAcceptsHighSAndRefusesForgeries) {
    const Bytes privateKey = Scalar(77);
    const Bytes publicKey = PublicOf(EC_CURVE_P256, privateKey);
    const Bytes hash(32, 0x5A);
    Bytes signature(64);
    size_t length = signature.size();
    // A null public key of length 0 means that none is given, and signing goes ahead without
    // comparing keys.
    ASSERT_EQ(CommUtil_ec_signature_ex(EC_CURVE_P256, privateKey.data(), 32, nullptr, 0,
                                       hash.data(), 32, signature.data(), &length),
              COMMUTIL_OK);
    // Keeps r and replaces s with n - s. ECDSA accepts both forms, and since the signer returns
    // the low one, this is the high one. Low s is thus a rule for signing, not for verification.
    Bytes highS(signature.begin(), signature.begin() + 32);
    const Bytes s = OrderMinus(kCurves[1].order, Bytes(signature.begin() + 32, signature.end()));
    highS.insert(highS.end(), s.begin(), s.end());
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_P256, publicKey.data(), 64, hash.data(), 32,
                                              highS.data(), 64),
              COMMUTIL_OK);

    Bytes tampered = signature;
    // Byte 10 lies in r, so this signature no longer belongs to the hash.
    tampered[10] ^= 0x01;
    Bytes offCurve = publicKey;
    // Byte 5 lies in X, which makes the public key a point off the curve.
    offCurve[5] ^= 0x01;
    // r and s must both be at least 1, so an all-zero signature cannot be valid.
    const Bytes zeros(64, 0);
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_P256, publicKey.data(), 64, hash.data(), 32,
                                              tampered.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_P256, publicKey.data(), 64, hash.data(), 32,
                                              zeros.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_P256, offCurve.data(), 64, hash.data(), 32,
                                              signature.data(), 64),
              COMMUTIL_CRYPTO_FAIL);
    // Verification insists on a 32-byte hash. Signing does not: the next test signs 20 bytes.
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_P256, publicKey.data(), 64, hash.data(), 31,
                                              signature.data(), 64),
              COMMUTIL_ARGUMENTBAD);

    // An r that is no X coordinate (above the field prime) gives no R.
    Bytes noPoint(64, 0xFF);
    Bytes key(64);
    // Recovery reads this as the capacity of key, so it is set before the call.
    length = key.size();
    EXPECT_EQ(CommUtil_ec_recover_public_ex(EC_CURVE_P256, 0, hash.data(), 32, noPoint.data(), 64,
                                            key.data(), &length),
              COMMUTIL_CRYPTO_INIT_FAIL);
    // The signature is a good one here, so the refusal comes from the id: 2 is outside the
    // accepted 0 and 1.
    EXPECT_EQ(CommUtil_ec_recover_public_ex(EC_CURVE_P256, 2, hash.data(), 32, signature.data(), 64,
                                            key.data(), &length),
              COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilEcdsa, KeyMismatchAndBufferRules) {
    const Bytes privateKey = Scalar(5);
    // A valid public key, but the one for scalar 6 while the signer holds 5.
    const Bytes otherPublic = PublicOf(EC_CURVE_SECP256K1, Scalar(6));
    const Bytes hash(20, 0x01);  // any hash length is signed
    unsigned char signature[64] = {};
    size_t length = sizeof(signature);
    // A public key that is passed along has to match the private key, or nothing is signed. The
    // SM2 call below reports the mismatch with the same code.
    EXPECT_EQ(
        CommUtil_ec_signature_ex(EC_CURVE_SECP256K1, privateKey.data(), 32, otherPublic.data(), 64,
                                 hash.data(), hash.size(), signature, &length),
        COMMUTIL_CRYPTO_INIT_FAIL);
    EXPECT_EQ(CommUtil_ec_signature_ex(EC_CURVE_SM2, privateKey.data(), 32, otherPublic.data(), 64,
                                       hash.data(), hash.size(), signature, &length),
              COMMUTIL_CRYPTO_INIT_FAIL);
    length = 0;
    EXPECT_EQ(CommUtil_ec_signature_ex(EC_CURVE_SECP256K1, privateKey.data(), 32, nullptr, 0,
                                       hash.data(), hash.size(), nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    // A short buffer has its own code in ECDSA signing, unlike the general "too small" of the
    // other curve calls. The needed 64 is still written back, and the next call relies on it as
    // its capacity.
    length = 63;
    EXPECT_EQ(CommUtil_ec_signature_ex(EC_CURVE_SECP256K1, privateKey.data(), 32, nullptr, 0,
                                       hash.data(), hash.size(), signature, &length),
              COMMUTIL_EC_SIGNATURE_BUFFER_SHORT);
    EXPECT_EQ(length, 64u);
    // A real pointer with length 0 is an error; only a null pointer with length 0 stands for "no
    // public key".
    EXPECT_EQ(
        CommUtil_ec_signature_ex(EC_CURVE_SECP256K1, privateKey.data(), 32, otherPublic.data(), 0,
                                 hash.data(), hash.size(), signature, &length),
        COMMUTIL_ARGUMENTBAD);
    // A wrong length gives an error code rather than 0, so a caller must compare with 1 and not
    // merely test for non-zero.
    EXPECT_EQ(CommUtil_Inner_ec_is_canonical(signature, 63), COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilEcdsa, CanonicalRule) {
    // The first two bytes of r and of s, which decide the result, and the answer expected for
    // them.
    struct Case {
        unsigned char r0, r1, s0, s1;
        CommUtilRetCode expected;
    };
    // The rule is that of a shortest signed big-endian integer. r may not start with 0x80, as that
    // reads as negative. A leading 00 is allowed only if the next byte has its top bit set, so 00
    // 80 passes and 00 7F does not. The last row breaks the same rule in s, with 00 10.
    const Case cases[] = {
        {0x7F, 0x00, 0x01, 0x00, 1}, {0x80, 0x00, 0x01, 0x00, 0}, {0x00, 0x80, 0x01, 0x00, 1},
        {0x00, 0x7F, 0x01, 0x00, 0}, {0x01, 0x00, 0x00, 0x10, 0},
    };
    for (const Case& c : cases) {
        // The filler 0x33 plays no part; only bytes 0, 1, 32 and 33 are varied.
        Bytes signature(64, 0x33);
        signature[0] = c.r0;
        signature[1] = c.r1;
        signature[32] = c.s0;
        signature[33] = c.s1;
        EXPECT_EQ(CommUtil_Inner_ec_is_canonical(signature.data(), 64), c.expected);
    }
}

// The group-arithmetic ECDSA used for the SM2 curve, checked against the
// library's verifier on a curve where both exist.
TEST(CommUtilEcdsa, GroupArithmeticSignaturesVerifyWithTheLibrary) {
    const Bytes privateKey = Scalar(99);
    const Bytes publicKey = PublicOf(EC_CURVE_SECP256K1, privateKey);
    commutil_ec::Curve curve;
    // The curve has to be opened first, as decoding the point and signing both work on it.
    ASSERT_EQ(commutil_ec::OpenCurve(NID_secp256k1, &curve), COMMUTIL_OK);
    // A plain BIGNUM owned by this test and freed after the loop.
    BIGNUM* d = BN_bin2bn(privateKey.data(), 32, nullptr);
    commutil_ec::Point q;
    ASSERT_EQ(commutil_ec::DecodePoint(curve, publicKey.data(), &q), COMMUTIL_OK);
    for (int round = 0; round < 4; ++round) {
        const Bytes hash(32, static_cast<unsigned char>(0x90 + round));
        commutil_ec::Signature signature;
        ASSERT_EQ(commutil_ec::GroupEcdsaSign(curve, d, hash.data(), 32, &signature), COMMUTIL_OK);
        Bytes raw(64);
        // The get0 calls lend pointers into the signature, so r and s must not be freed here.
        // Padding each to 32 bytes gives the r || s form that the public verifier takes.
        BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + 32, 32);
        // The signature from the group arithmetic goes to the public verifier, and then to the
        // group verifier as well, so the two implementations must agree.
        EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_SECP256K1, publicKey.data(), 64,
                                                  hash.data(), 32, raw.data(), 64),
                  COMMUTIL_OK);
        EXPECT_TRUE(
            commutil_ec::GroupEcdsaVerify(curve, q.get(), hash.data(), 32, signature.get()));
        // Differs from each round's hash, 0x90 to 0x93 repeated, and so shows that the group
        // verifier can also say no.
        const Bytes otherHash(32, 0x01);
        EXPECT_FALSE(
            commutil_ec::GroupEcdsaVerify(curve, q.get(), otherHash.data(), 32, signature.get()));
    }
    BN_free(d);
}

// RFC 8032 section 7.1, test 1 key; the signature over 32 bytes 00..1f is the
// deterministic value the library's command-line tool gives for that key.
TEST(CommUtilEd25519, KnownKeyAndSignature) {
    const Bytes secret =
        FromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    // Twice the size of the key, because the call demands room for 64 bytes even on this curve.
    Bytes publicKey(64);
    size_t length = publicKey.size();
    ASSERT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_ED25519, secret.data(), 32, publicKey.data(),
                                            &length),
              COMMUTIL_OK);
    // Must hold before the resize, which would otherwise hide a wrong length.
    ASSERT_EQ(length, 32u);
    publicKey.resize(32);
    EXPECT_EQ(ToHex(publicKey), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

    Bytes message(32);
    for (size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<unsigned char>(i);
    }
    unsigned char signature[64] = {};
    length = sizeof(signature);
    // Ed25519 signs without a random value, so the whole signature can be compared with a fixed
    // text. The ECDSA tests check their signatures by verifying them instead.
    ASSERT_EQ(CommUtil_ec_signature_ex(EC_CURVE_ED25519, secret.data(), 32, nullptr, 0,
                                       message.data(), 32, signature, &length),
              COMMUTIL_OK);
    EXPECT_EQ(ToHex(signature, length),
              "00c1db988bb12fd7351a6054ae3fac90fab7e4fc56b1651c7181f5f55f896f66"
              "3933d3a90605d9058e9d0ac45950ee2d3c9c9b14857415587179fe0ccac35f09");
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_ED25519, publicKey.data(), 32,
                                              message.data(), 32, signature, 64),
              COMMUTIL_OK);
    // One changed bit in the first half of the signature must be enough for a refusal.
    signature[0] ^= 1;
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_ED25519, publicKey.data(), 32,
                                              message.data(), 32, signature, 64),
              COMMUTIL_CRYPTO_FAIL);
}

TEST(CommUtilEd25519, LengthRules) {
    const Bytes secret(32, 0x42);
    size_t length = 0;
    EXPECT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_ED25519, secret.data(), 32, nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);  // asks for 64, writes 32
    unsigned char out[64] = {};
    // Would hold the 32-byte key that is really written, but is refused because the check is made
    // against 64.
    length = 32;
    EXPECT_EQ(CommUtil_ec_private2public_ex(EC_CURVE_ED25519, secret.data(), 32, out, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 64u);
    const Bytes message(5, 0x01);
    // One byte short of a signature. The general "too small" code comes back here, not the ECDSA
    // one.
    length = 63;
    EXPECT_EQ(CommUtil_ec_signature_ex(EC_CURVE_ED25519, secret.data(), 32, nullptr, 0,
                                       message.data(), message.size(), out, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 64u);
    // As in ECDSA, a non-null public key of length 0 is a bad argument. The inner function takes
    // the OpenSSL NID instead of the curve type.
    EXPECT_EQ(CommUtil_Inner_ed_signature(NID_ED25519, secret.data(), 32, secret.data(), 0,
                                          message.data(), message.size(), out, &length),
              COMMUTIL_ARGUMENTBAD);
    // An empty message is refused, although the Ed25519 algorithm itself could sign one.
    EXPECT_EQ(CommUtil_ec_signature_ex(EC_CURVE_ED25519, secret.data(), 32, nullptr, 0,
                                       message.data(), 0, out, &length),
              COMMUTIL_ARGUMENTBAD);
    // The lengths match the accepted call in the test above except for the message, which has 5
    // bytes instead of 32. The refusal is a bad argument, not a failed verification, so the
    // contents of key and signature do not matter.
    EXPECT_EQ(CommUtil_ec_verify_signature_ex(EC_CURVE_ED25519, secret.data(), 32, message.data(),
                                              message.size(), out, 64),
              COMMUTIL_ARGUMENTBAD);
}

}  // namespace
