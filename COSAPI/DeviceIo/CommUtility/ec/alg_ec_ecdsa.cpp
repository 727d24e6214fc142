/*
 * Signs, verifies and recovers public keys with ECDSA on 32-byte scalars and 64-byte r || s
 * signatures. Signing loads one key, then repeats sign, optional self-check, low-s conversion and
 * canonical test until a signature passes, and only then looks at the output buffer. On the SM2
 * curve the arithmetic goes to the group functions, on the others to the library's EVP interface.
 * Verification and recovery take two curves only; recovery works directly on points and never
 * builds a library key.
 */
#include <openssl/obj_mac.h>

#include <algorithm>
#include <climits>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_group_ecdsa.h"

using namespace commutil;
using namespace commutil_ec;

namespace {

// Fresh nonces until the signature is canonical: about two tries on average.
constexpr int kMaxCanonicalTries = 256;

// Guards verification and recovery. Signing has no such guard and also takes the SM2 curve.
bool IsVerifiableCurve(int curve) {
    return curve == NID_secp256k1 || curve == NID_X9_62_prime256v1;
}

// OpenSSL manages SM2 keys under a key type of their own, so the name given to BuildKey has to
// follow the curve.
const char* KeyType(int curve) {
    return curve == NID_sm2 ? "SM2" : "EC";
}

// The signing key: the private key with the caller's public key (checked
// against it by the library) or, without one, the derived public key.
struct SigningKey {
    // The scalar and the point serve the group functions used on the SM2 curve, and the key serves
    // the library calls on the other curves. All three are filled on each curve, since the point
    // also supplies the public half of the key.
    Secret scalar;
    Point publicPoint;
    Key key;
};

// Both ways end in publicPoint, which is encoded again to 64 bytes for BuildKey. A failure after
// the first allocations is reported as COMMUTIL_CRYPTO_INIT_FAIL whatever its cause.
CommUtilRetCode LoadSigningKey(const Curve& c, int curve, const unsigned char* privateKey,
                               const unsigned char* publicKey, size_t publicKeyLength,
                               SigningKey* signer) {
    signer->scalar.reset(BN_bin2bn(privateKey, kScalarLength, nullptr));
    signer->publicPoint.reset(EC_POINT_new(c.group.get()));
    if (signer->scalar == nullptr || signer->publicPoint == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    const size_t half = publicKeyLength / 2;
    // BN_bin2bn takes its length as an int, so the half must fit before the casts below.
    if (half > static_cast<size_t>(INT_MAX)) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    bool loaded = false;
    if (publicKey != nullptr) {
        // The halves may have any equal width: 64 bytes split into 32 and 32, and 66 bytes into 33
        // and 33, which still gives a usable X and Y if the leading bytes are 0. Setting the
        // coordinates fails when they are not on the curve.
        const Number x(BN_bin2bn(publicKey, static_cast<int>(half), nullptr));
        const Number y(BN_bin2bn(publicKey + half, static_cast<int>(half), nullptr));
        loaded = x != nullptr && y != nullptr &&
                 EC_POINT_set_affine_coordinates(c.group.get(), signer->publicPoint.get(), x.get(),
                                                 y.get(), c.numbers.get()) == 1;
    } else {
        loaded = EC_POINT_mul(c.group.get(), signer->publicPoint.get(), signer->scalar.get(),
                              nullptr, nullptr, c.numbers.get()) == 1;
    }
    unsigned char xy[kPointLength];
    size_t length = 0;
    // A private key of 0 multiplies to infinity, which encodes as length 0 with COMMUTIL_OK. The
    // length test keeps the unfilled xy away from BuildKey.
    if (!loaded || EncodePoint(c, signer->publicPoint.get(), xy, &length) != COMMUTIL_OK ||
        length != kPointLength ||
        BuildKey(KeyType(curve), curve, privateKey, xy, &signer->key) != COMMUTIL_OK) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // EVP_PKEY_check includes the match of the private and public halves. A derived public key
    // matches by construction, so the check is made for a given one only.
    if (publicKey != nullptr) {
        const KeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, signer->key.get(), nullptr));
        if (check == nullptr || EVP_PKEY_check(check.get()) != 1) {
            return COMMUTIL_CRYPTO_INIT_FAIL;
        }
    }
    return COMMUTIL_OK;
}

CommUtilRetCode LibrarySign(const Key& key, const unsigned char* hash, size_t hashLength,
                            Signature* signature) {
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    std::vector<unsigned char> der;
    size_t length = 0;
    // The input is signed as it stands, with no digest step. This first call with a null buffer
    // gives the largest DER size, not the final one.
    if (context == nullptr || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, hash, hashLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    der.resize(length);
    if (EVP_PKEY_sign(context.get(), der.data(), &length, hash, hashLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    const unsigned char* cursor = der.data();
    // The second call lowered length to the bytes really written, so the parser gets length and
    // not der.size(), which may be larger.
    signature->reset(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
    return *signature != nullptr ? COMMUTIL_OK : COMMUTIL_CRYPTO_FAIL;
}

// EVP_PKEY_verify returns 0 for a mismatch and a negative value for an error; comparing with 1
// turns both into false, so a caller cannot tell them apart.
bool LibraryVerify(const Key& key, const unsigned char* hash, size_t hashLength,
                   const std::vector<unsigned char>& der) {
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    return context != nullptr && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_verify(context.get(), der.data(), der.size(), hash, hashLength) == 1;
}

CommUtilRetCode SignOnce(const Curve& c, int curve, const SigningKey& signer, bool checkAfter,
                         const unsigned char* hash, size_t hashLength, Signature* signature) {
    // An EVP key of type SM2 signs with the SM2 algorithm, not with ECDSA, so this curve must go
    // through the group functions.
    const bool onGroup = curve == NID_sm2;
    const CommUtilRetCode ret =
        onGroup ? GroupEcdsaSign(c, signer.scalar.get(), hash, hashLength, signature)
                : LibrarySign(signer.key, hash, hashLength, signature);
    if (ret != COMMUTIL_OK || !checkAfter) {
        return ret;
    }
    // The check uses the same route as the signing: the point for the group functions, the key and
    // a DER copy for the library. A mismatch ends the whole signing with COMMUTIL_CRYPTO_FAIL and
    // is not retried.
    std::vector<unsigned char> der;
    const bool valid =
        onGroup ? GroupEcdsaVerify(c, signer.publicPoint.get(), hash, hashLength, signature->get())
                : SignatureToDer(signature->get(), &der) == COMMUTIL_OK &&
                      LibraryVerify(signer.key, hash, hashLength, der);
    return valid ? COMMUTIL_OK : COMMUTIL_CRYPTO_FAIL;
}

// Low s (s > n / 2 becomes n - s), then r || s left-padded to 32 bytes each.
CommUtilRetCode ToLowSRaw(const Curve& c, const ECDSA_SIG* signature,
                          unsigned char raw[kSignatureLength]) {
    // n still belongs to the group and must not be freed. s is a copy, so the negation below
    // leaves the caller's signature as it was.
    const BIGNUM* n = EC_GROUP_get0_order(c.group.get());
    const Number halfOrder(BN_new());
    const Number s(BN_dup(ECDSA_SIG_get0_s(signature)));
    if (halfOrder == nullptr || s == nullptr || BN_rshift1(halfOrder.get(), n) != 1) {
        return COMMUTIL_HOST_MEMORY;
    }
    // n is odd and the shift rounds down, so s and n - s never both count as low. With n = 13 the
    // half is 6: s = 7 becomes 6, and s = 6 stays. The result verifies under the same key because
    // n - s belongs to the negated nonce, whose point has the same X and so the same r.
    if (BN_cmp(s.get(), halfOrder.get()) > 0 && BN_sub(s.get(), n, s.get()) != 1) {
        return COMMUTIL_HOST_MEMORY;
    }
    const BIGNUM* r = ECDSA_SIG_get0_r(signature);
    if (BN_is_zero(r) || BN_is_zero(s.get()) || BN_bn2binpad(r, raw, kScalarLength) < 0 ||
        BN_bn2binpad(s.get(), raw + kScalarLength, kScalarLength) < 0) {
        return COMMUTIL_HOST_MEMORY;
    }
    return COMMUTIL_OK;
}

// Tells whether the 32 bytes are the shortest signed big-endian form of a positive number. A half
// starting 80 would read as negative and one starting 00 7F has a zero byte too many, so both
// fail; 00 80 and 01 00 pass, as the zero in 00 80 is needed to keep the sign.
bool IsCanonicalHalf(const unsigned char* half) {
    return half[0] < 0x80 && !(half[0] == 0 && half[1] < 0x80);
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_Inner_ec_is_canonical(const unsigned char* signature,
                                                          size_t length) {
    if (signature == nullptr || length != kSignatureLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // The 1 or 0 is returned as a code, and COMMUTIL_ARGUMENTBAD is another possible answer, so
    // callers compare with 1.
    return IsCanonicalHalf(signature) && IsCanonicalHalf(signature + kScalarLength) ? 1 : 0;
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_signature(
    int curve, const unsigned char* privateKey, size_t privateKeyLength,
    const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* hash,
    size_t hashLength, unsigned char* signature, size_t* signatureLength) {
    // A null public key means that it is to be derived, whatever its length says; a non-null one
    // of length 0 is refused.
    if (privateKey == nullptr || privateKeyLength != kScalarLength || hash == nullptr ||
        hashLength == 0 || signatureLength == nullptr ||
        (publicKey != nullptr && publicKeyLength == 0)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Curve c;
    SigningKey signer;
    CommUtilRetCode ret = OpenCurve(curve, &c);
    if (ret != COMMUTIL_OK || (ret = LoadSigningKey(c, curve, privateKey, publicKey,
                                                    publicKeyLength, &signer)) != COMMUTIL_OK) {
        return ret;
    }
    unsigned char raw[kSignatureLength];
    // Low s alone does not settle r, whose first byte may still be 0x80 or more, and only a new
    // nonce changes r. Attempts 0 to 255 sign; reaching 256 gives up with COMMUTIL_CRYPTO_FAIL.
    for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxCanonicalTries) {
            return COMMUTIL_CRYPTO_FAIL;
        }
        Signature made;
        // A given public key also switches on the check after each signing. Errors leave at once;
        // only a signature that is valid but not canonical leads to another round.
        if ((ret = SignOnce(c, curve, signer, publicKey != nullptr, hash, hashLength, &made)) !=
                COMMUTIL_OK ||
            (ret = ToLowSRaw(c, made.get(), raw)) != COMMUTIL_OK) {
            return ret;
        }
        if (CommUtil_Inner_ec_is_canonical(raw, sizeof(raw)) == 1) {
            break;
        }
    }
    // The size is looked at after signing, so a size query or a short buffer costs a full
    // signature and reports key errors first. Each call draws new nonces, so the signature a query
    // produced is discarded and not the one a later call returns.
    if (signature != nullptr && *signatureLength < kSignatureLength) {
        *signatureLength = kSignatureLength;
        return COMMUTIL_EC_SIGNATURE_BUFFER_SHORT;
    }
    if (signature != nullptr) {
        std::copy(raw, raw + kSignatureLength, signature);
    }
    *signatureLength = kSignatureLength;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_verify_signature(
    int curve, const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* hash,
    size_t hashLength, const unsigned char* signature, size_t signatureLength) {
    if (!IsVerifiableCurve(curve) || publicKey == nullptr || publicKeyLength != kPointLength ||
        hash == nullptr || hashLength != kScalarLength || signature == nullptr ||
        signatureLength != kSignatureLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Curve c;
    Point point;
    Key key;
    std::vector<unsigned char> der;
    CommUtilRetCode ret = OpenCurve(curve, &c);
    // DecodePoint runs before BuildKey so that a public key off the curve gives
    // COMMUTIL_CRYPTO_FAIL, the same code as a wrong signature. The decoded point itself is not
    // used afterwards.
    if (ret != COMMUTIL_OK || (ret = DecodePoint(c, publicKey, &point)) != COMMUTIL_OK ||
        (ret = BuildKey("EC", curve, nullptr, publicKey, &key)) != COMMUTIL_OK ||
        (ret = RawToDer(signature, signatureLength, &der)) != COMMUTIL_OK) {
        return ret;
    }
    return LibraryVerify(key, hash, hashLength, der) ? COMMUTIL_OK : COMMUTIL_CRYPTO_FAIL;
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_recover_public(
    int curve, uint8_t recoveryId, const unsigned char* hash, size_t hashLength,
    const unsigned char* signature, size_t signatureLength, unsigned char* publicKey,
    size_t* publicKeyLength) {
    if (!IsVerifiableCurve(curve) || recoveryId > 1 || hash == nullptr ||
        hashLength != kScalarLength || signature == nullptr ||
        signatureLength != kSignatureLength || publicKeyLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    // A size query is answered before any curve work, so it succeeds even for a signature from
    // which no key can be recovered.
    if (!OutputFits(publicKey, publicKeyLength, kPointLength, &ret)) {
        return ret;
    }
    Curve c;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK) {
        return ret;
    }
    const EC_GROUP* group = c.group.get();
    BN_CTX* ctx = c.numbers.get();
    const BIGNUM* n = EC_GROUP_get0_order(group);
    // R has X = r and the Y parity of the recovery id.
    unsigned char compressed[kCompressedLength];
    // Recovery id 0 gives the prefix 0x02 for an even Y, and id 1 gives 0x03 for an odd one.
    compressed[0] = static_cast<unsigned char>(0x02 + recoveryId);
    std::copy(signature, signature + kScalarLength, compressed + 1);
    const Point r(EC_POINT_new(group));
    const Point q(EC_POINT_new(group));
    const Number rNumber(BN_bin2bn(signature, kScalarLength, nullptr));
    const Number s(BN_bin2bn(signature + kScalarLength, kScalarLength, nullptr));
    // Holds e itself at first; the steps below reduce and negate it in place.
    const Number minusE(BN_bin2bn(hash, kScalarLength, nullptr));
    const Number rInverse(BN_new());
    if (r == nullptr || q == nullptr || rNumber == nullptr || s == nullptr || minusE == nullptr ||
        rInverse == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // Decompression solves the curve equation for Y and fails when no point has X = r, so such an
    // r gives COMMUTIL_CRYPTO_INIT_FAIL.
    if (EC_POINT_oct2point(group, r.get(), compressed, sizeof(compressed), ctx) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // Q = r^-1 (s R - e G).
    const bool computed =
        BN_mod_inverse(rInverse.get(), rNumber.get(), n, ctx) != nullptr &&
        BN_nnmod(minusE.get(), minusE.get(), n, ctx) == 1 &&
        BN_mod_sub(minusE.get(), n, minusE.get(), n, ctx) == 1 &&
        EC_POINT_mul(group, q.get(), minusE.get(), r.get(), s.get(), ctx) == 1 &&
        EC_POINT_mul(group, q.get(), nullptr, q.get(), rInverse.get(), ctx) == 1 &&
        EC_POINT_is_at_infinity(group, q.get()) == 0;
    if (!computed) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // Infinity was ruled out above, so success always writes the 64 bytes that OutputFits made
    // sure of.
    return WritePoint(c, q.get(), publicKey, publicKeyLength);
}
