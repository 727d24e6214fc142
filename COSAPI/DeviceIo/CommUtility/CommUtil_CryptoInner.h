#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_CRYPTOINNER_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_CRYPTOINNER_H

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstddef>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// Shared by the cryptographic utility sources; not part of the interface.
namespace commutil_crypto {

// Owns a library object and frees it with the library's own function.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using CipherContext = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using MacContext = Owned<EVP_MAC_CTX, EVP_MAC_CTX_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Number = Owned<BIGNUM, BN_free>;
using Secret = Owned<BIGNUM, BN_clear_free>;  // cleared before it is freed
using ParamBuilder = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;

// A library context of its own holding the legacy provider (single DES),
// set up once without reading any configuration file. Null if unavailable.
OSSL_LIB_CTX* LegacyContext();

// Algorithms are fetched once per process and kept; null if unavailable.
// Order of the cipher table in CommUtil_Cipher.cpp.
enum class Cipher {
    Aes128Ecb,
    Aes128Cbc,
    Aes256Ecb,
    Aes256Cbc,
    DesEcb,
    DesCbc,
    DesEde3Ecb,
    DesEde3Cbc,
    Sm4Ecb,
    Sm4Cbc,
    Sm4Ofb,
    Sm4Cfb,
};
enum class Digest { Sha1, Sha256, Sha512, Ripemd160, Sm3 };

const EVP_CIPHER* FetchCipher(Cipher cipher);
const EVP_MD* FetchDigest(Digest digest);
EVP_MAC* FetchHmac();

// Runs the whole input through one cipher context: update, then final.
// `iv` may be null for modes without one (and then means all zeros).
CommUtilRetCode RunCipher(Cipher cipher, const unsigned char* key, const unsigned char* iv,
                          const unsigned char* in, size_t inLength, unsigned char* out,
                          size_t* outLength, int padding, int encrypt);

// What a short output buffer receives in its length argument.
enum class ShortLength { Unchanged, Needed };

// Hands a computed value out: a null `out` receives only the length, a short
// `*outLength` gives COMMUTIL_BUFFER_TOO_SMALL, else the value is copied.
CommUtilRetCode HandOut(const unsigned char* value, size_t valueLength, unsigned char* out,
                        size_t* outLength, ShortLength shortLength);

}  // namespace commutil_crypto

#endif
