/*
 * Converts between the fixed-width byte strings of the interface and OpenSSL's group, point, key
 * and signature objects. OpenCurve has to come first, because the point conversions work with the
 * group and number context it puts into a Curve. BuildKey makes library keys from raw ones and the
 * two SM2 loaders sit on top of it, while signatures pass through DER on the way to and from the
 * library. Raw keys and points arrive as bare pointers read at fixed lengths, so checking those
 * lengths is the caller's part.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <climits>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"

using namespace commutil;

namespace commutil_ec {

namespace {

using commutil_crypto::ParamBuilder;
using commutil_crypto::Params;

constexpr unsigned char kUncompressed = 0x04;

}  // namespace

// An unknown curve number leaves the group null too, so it gives the same COMMUTIL_HOST_MEMORY as
// a failed allocation.
CommUtilRetCode OpenCurve(int nid, Curve* curve) {
    curve->numbers.reset(BN_CTX_new());
    curve->group.reset(EC_GROUP_new_by_curve_name(nid));
    if (curve->numbers == nullptr || curve->group == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    return COMMUTIL_OK;
}

// Reads exactly 64 bytes and puts 0x04 in front, since OpenSSL's octet form names its layout in
// the first byte. The import checks the curve equation, which is what turns a pair off the curve
// into COMMUTIL_CRYPTO_FAIL.
CommUtilRetCode DecodePoint(const Curve& curve, const unsigned char* xy, Point* point) {
    unsigned char encoded[1 + kPointLength];
    encoded[0] = kUncompressed;
    std::copy(xy, xy + kPointLength, encoded + 1);
    point->reset(EC_POINT_new(curve.group.get()));
    if (*point == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    if (EC_POINT_oct2point(curve.group.get(), point->get(), encoded, sizeof(encoded),
                           curve.numbers.get()) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return COMMUTIL_OK;
}

CommUtilRetCode EncodePoint(const Curve& curve, const EC_POINT* point,
                            unsigned char xy[kPointLength], size_t* length) {
    // Infinity has no X and Y, and OpenSSL encodes it as a single byte, so it is caught here
    // before the 65-byte check below would report it as a failure.
    if (EC_POINT_is_at_infinity(curve.group.get(), point) == 1) {
        *length = 0;
        return COMMUTIL_OK;
    }
    unsigned char encoded[1 + kPointLength];
    if (EC_POINT_point2oct(curve.group.get(), point, POINT_CONVERSION_UNCOMPRESSED, encoded,
                           sizeof(encoded), curve.numbers.get()) != sizeof(encoded)) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    std::copy(encoded + 1, encoded + sizeof(encoded), xy);
    *length = kPointLength;
    return COMMUTIL_OK;
}

CommUtilRetCode WritePoint(const Curve& curve, const EC_POINT* point, unsigned char* out,
                           size_t* outLength) {
    // Encoding goes through a local buffer, so out and *outLength keep their old values when it
    // fails.
    unsigned char xy[kPointLength];
    size_t length = 0;
    const CommUtilRetCode ret = EncodePoint(curve, point, xy, &length);
    if (ret == COMMUTIL_OK) {
        std::copy(xy, xy + length, out);
        *outLength = length;
    }
    return ret;
}

// outLength must not be null. With 64 bytes needed, a null out gives COMMUTIL_OK and a 32-byte
// buffer gives COMMUTIL_BUFFER_TOO_SMALL; both set *outLength to 64 and return false, and the
// caller then returns *ret without computing anything.
bool OutputFits(const unsigned char* out, size_t* outLength, size_t needed, CommUtilRetCode* ret) {
    if (out != nullptr && *outLength >= needed) {
        return true;
    }
    *ret = out == nullptr ? COMMUTIL_OK : COMMUTIL_BUFFER_TOO_SMALL;
    *outLength = needed;
    return false;
}

CommUtilRetCode BuildKey(const char* type, int nid, const unsigned char* privateKey,
                         const unsigned char* publicKey, Key* key) {
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    const Secret secret(privateKey != nullptr ? BN_bin2bn(privateKey, kScalarLength, nullptr)
                                              : nullptr);
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    if (builder == nullptr || context == nullptr || (privateKey != nullptr && secret == nullptr)) {
        return COMMUTIL_HOST_MEMORY;
    }
    unsigned char encoded[1 + kPointLength];
    encoded[0] = kUncompressed;
    if (publicKey != nullptr) {
        std::copy(publicKey, publicKey + kPointLength, encoded + 1);
    }
    // The builder keeps only pointers to the number and the octets until OSSL_PARAM_BLD_to_param
    // copies them, so secret and encoded must live unchanged up to that call.
    const bool pushed =
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid),
                                        0) == 1 &&
        (secret == nullptr ||
         OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()) == 1) &&
        (publicKey == nullptr ||
         OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded,
                                          sizeof(encoded)) == 1);
    // A failed push also ends up as null here, so the one check below covers both cases.
    const Params params(pushed ? OSSL_PARAM_BLD_to_param(builder.get()) : nullptr);
    if (params == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    EVP_PKEY* made = nullptr;
    // EVP_PKEY_PUBLIC_KEY would leave a given private key out of the result, so the pair is
    // selected whenever there is one.
    const int selection = privateKey != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
    if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, selection, params.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    key->reset(made);
    return COMMUTIL_OK;
}

CommUtilRetCode LoadSm2PrivateKey(const unsigned char* privateKey, Key* key) {
    unsigned char publicKey[kPointLength];
    size_t length = sizeof(publicKey);
    const CommUtilRetCode ret =
        CommUtil_Inner_ec_private2public(NID_sm2, privateKey, kScalarLength, publicKey, &length);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    // Infinity comes back as COMMUTIL_OK with length 0 and publicKey not filled in, so the length
    // must be checked before the key is built from it.
    if (length != kPointLength) {
        return COMMUTIL_CRYPTO_INIT_FAIL;  // a private key of 0
    }
    return BuildKey("SM2", NID_sm2, privateKey, publicKey, key);
}

CommUtilRetCode LoadSm2PublicKey(const unsigned char* publicKey, Key* key) {
    return BuildKey("SM2", NID_sm2, nullptr, publicKey, key);
}

CommUtilRetCode RawToDer(const unsigned char* raw, size_t rawLength,
                         std::vector<unsigned char>* der) {
    const size_t half = rawLength / 2;
    if (half > static_cast<size_t>(INT_MAX)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Signature signature(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(raw, static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(raw + half, static_cast<int>(half), nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. On this path they still belong to
    // this function and are freed by hand; BN_free accepts null.
    if (signature == nullptr || r == nullptr || s == nullptr ||
        ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return COMMUTIL_HOST_MEMORY;
    }
    return SignatureToDer(signature.get(), der);
}

CommUtilRetCode SignatureToDer(const ECDSA_SIG* signature, std::vector<unsigned char>* der) {
    // The first call only measures. The second one writes and moves its pointer forward, hence the
    // separate cursor.
    const int length = i2d_ECDSA_SIG(signature, nullptr);
    if (length <= 0) {
        return COMMUTIL_HOST_MEMORY;
    }
    der->resize(static_cast<size_t>(length));
    unsigned char* cursor = der->data();
    return i2d_ECDSA_SIG(signature, &cursor) == length ? COMMUTIL_OK : COMMUTIL_HOST_MEMORY;
}

CommUtilRetCode DerToRaw(const std::vector<unsigned char>& der,
                         unsigned char raw[kSignatureLength]) {
    const unsigned char* cursor = der.data();
    const Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    // Padding keeps each half at 32 bytes when the number is shorter, and a number too long for 32
    // bytes makes BN_bn2binpad return -1. The get0 pointers stay owned by signature.
    if (signature == nullptr ||
        BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw, kScalarLength) < 0 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw + kScalarLength, kScalarLength) < 0) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    return COMMUTIL_OK;
}

}  // namespace commutil_ec
