#ifndef COSAPI_DEVICEIO_COMMUTILITY_EC_ALG_EC_COMMON_H
#define COSAPI_DEVICEIO_COMMUTILITY_EC_ALG_EC_COMMON_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstddef>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

// Shared by the elliptic-curve sources; not part of the interface.
namespace commutil_ec {

using commutil_crypto::Key;
using commutil_crypto::KeyContext;
using commutil_crypto::Number;
using commutil_crypto::Owned;
using commutil_crypto::Secret;
using Group = Owned<EC_GROUP, EC_GROUP_free>;
using Point = Owned<EC_POINT, EC_POINT_free>;
using NumberContext = Owned<BN_CTX, BN_CTX_free>;
using Signature = Owned<ECDSA_SIG, ECDSA_SIG_free>;

constexpr size_t kScalarLength = 32;
constexpr size_t kPointLength = 64;
constexpr size_t kCompressedLength = 33;
constexpr size_t kSignatureLength = 64;

// A curve's group and a number context for its arithmetic.
struct Curve {
    Group group;
    NumberContext numbers;
};
CommUtilRetCode OpenCurve(int nid, Curve* curve);

// X || Y to a point on the curve (COMMUTIL_CRYPTO_FAIL when it is not one).
CommUtilRetCode DecodePoint(const Curve& curve, const unsigned char* xy, Point* point);
// A point to X || Y; the point at infinity gives 0 bytes.
CommUtilRetCode EncodePoint(const Curve& curve, const EC_POINT* point,
                            unsigned char xy[kPointLength], size_t* length);

// Writes a computed point (0 bytes for infinity) to a buffer known to fit it.
CommUtilRetCode WritePoint(const Curve& curve, const EC_POINT* point, unsigned char* out,
                           size_t* outLength);

// Size rules of the functions with an output buffer: true when `*outLength`
// can take `needed` bytes; otherwise `*ret` holds the answer (a size query or
// a short buffer, which both receive the needed length).
bool OutputFits(const unsigned char* out, size_t* outLength, size_t needed, CommUtilRetCode* ret);

// A library key of the given type ("EC" or "SM2") on the curve, from a 32-byte
// private key and/or an X || Y public key (either may be null).
CommUtilRetCode BuildKey(const char* type, int nid, const unsigned char* privateKey,
                         const unsigned char* publicKey, Key* key);

// SM2 keys: a private key with its derived public key, or a public key alone.
CommUtilRetCode LoadSm2PrivateKey(const unsigned char* privateKey, Key* key);
CommUtilRetCode LoadSm2PublicKey(const unsigned char* publicKey, Key* key);

// An ECDSA signature to DER.
CommUtilRetCode SignatureToDer(const ECDSA_SIG* signature, std::vector<unsigned char>* der);
// r || s (two halves of any equal length) to DER, and DER to 32 + 32 bytes.
CommUtilRetCode RawToDer(const unsigned char* raw, size_t rawLength,
                         std::vector<unsigned char>* der);
CommUtilRetCode DerToRaw(const std::vector<unsigned char>& der,
                         unsigned char raw[kSignatureLength]);

}  // namespace commutil_ec

#endif
