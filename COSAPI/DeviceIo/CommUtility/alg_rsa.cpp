#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_RSA.h"

using namespace commutil;

namespace {

using commutil_crypto::Key;
using commutil_crypto::KeyContext;
using commutil_crypto::Number;
using commutil_crypto::ParamBuilder;
using commutil_crypto::Params;
using commutil_crypto::Secret;

constexpr size_t kModulusUnit = 128;
constexpr size_t kPkcs1Overhead = 11;
constexpr size_t kSha256Length = 32;
constexpr unsigned char kPublicExponent[] = {0x00, 0x01, 0x00, 0x01};

bool IsModulusLength(size_t length) {
    return length != 0 && length % kModulusUnit == 0 && length <= INT_MAX;
}

// An RSA key from n, e = 65537 and, when given, d (then without CRT values).
CommUtilRetCode LoadKey(const unsigned char* modulus, size_t modulusLength,
                        const unsigned char* privateExponent, Key* key) {
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    const Number n(BN_bin2bn(modulus, static_cast<int>(modulusLength), nullptr));
    const Number e(BN_bin2bn(kPublicExponent, sizeof(kPublicExponent), nullptr));
    const Secret d(privateExponent != nullptr
                       ? BN_bin2bn(privateExponent, static_cast<int>(modulusLength), nullptr)
                       : nullptr);
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    const bool pushed =
        builder != nullptr && n != nullptr && e != nullptr &&
        (privateExponent == nullptr || d != nullptr) &&
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1 &&
        (d == nullptr ||
         OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) == 1);
    const Params params(pushed ? OSSL_PARAM_BLD_to_param(builder.get()) : nullptr);
    EVP_PKEY* made = nullptr;
    if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made,
                          d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    key->reset(made);
    return COMMUTIL_OK;
}

// An operation context on the key with the padding set; `init` picks the operation.
KeyContext StartOperation(const Key& key, int (*init)(EVP_PKEY_CTX*), int padding) {
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (context != nullptr &&
        (init(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1)) {
        context.reset();
    }
    return context;
}

// SHA-256 of the message (its failure is returned unchanged) and a context for
// PKCS #1 v1.5 signatures of the SHA-256 type on the key; `init` picks signing
// or verifying.
CommUtilRetCode StartSignature(const unsigned char* modulus, size_t modulusLength,
                               const unsigned char* privateExponent, const unsigned char* message,
                               size_t messageLength, int (*init)(EVP_PKEY_CTX*),
                               unsigned char digest[kSha256Length], KeyContext* context) {
    size_t digestLength = kSha256Length;
    CommUtilRetCode ret = CommUtil_sha256(message, messageLength, digest, &digestLength);
    Key key;
    if (ret != COMMUTIL_OK ||
        (ret = LoadKey(modulus, modulusLength, privateExponent, &key)) != COMMUTIL_OK) {
        return ret;
    }
    *context = StartOperation(key, init, RSA_PKCS1_PADDING);
    const EVP_MD* sha256 = commutil_crypto::FetchDigest(commutil_crypto::Digest::Sha256);
    if (*context == nullptr || sha256 == nullptr ||
        EVP_PKEY_CTX_set_signature_md(context->get(), sha256) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return COMMUTIL_OK;
}

bool IsPadding(int padding) {
    return padding == RSA_PKCS1_PADDING || padding == RSA_NO_PADDING;
}

size_t PlainBlockLength(int padding, size_t k) {
    return padding == RSA_PKCS1_PADDING ? k - kPkcs1Overhead : k;
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_rsa_private_sig(
    const unsigned char* modulus, size_t modulusLength, const unsigned char* privateExponent,
    size_t privateExponentLength, const unsigned char* message, size_t messageLength,
    unsigned char* signature, size_t* signatureLength) {
    if (modulus == nullptr || privateExponent == nullptr || message == nullptr ||
        signature == nullptr || signatureLength == nullptr || messageLength == 0 ||
        !IsModulusLength(modulusLength) || privateExponentLength != modulusLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    unsigned char digest[kSha256Length];
    const size_t digestLength = sizeof(digest);
    KeyContext context;
    const CommUtilRetCode ret = StartSignature(modulus, modulusLength, privateExponent, message,
                                               messageLength, EVP_PKEY_sign_init, digest, &context);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    size_t length = 0;
    if (EVP_PKEY_sign(context.get(), nullptr, &length, digest, digestLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // Sized from the key, so any modulus length is served.
    const std::unique_ptr<unsigned char[]> made(new (std::nothrow) unsigned char[length]);
    if (made == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    if (EVP_PKEY_sign(context.get(), made.get(), &length, digest, digestLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return commutil_crypto::HandOut(made.get(), length, signature, signatureLength,
                                    commutil_crypto::ShortLength::Unchanged);
}

extern "C" CommUtilRetCode CommUtil_rsa_public_verify(
    const unsigned char* modulus, size_t modulusLength, const unsigned char* message,
    size_t messageLength, const unsigned char* signature, size_t signatureLength) {
    if (modulus == nullptr || message == nullptr || signature == nullptr || messageLength == 0 ||
        signatureLength == 0 || !IsModulusLength(modulusLength)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    unsigned char digest[kSha256Length];
    const size_t digestLength = sizeof(digest);
    KeyContext context;
    const CommUtilRetCode ret =
        StartSignature(modulus, modulusLength, nullptr, message, messageLength,
                       EVP_PKEY_verify_init, digest, &context);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    return EVP_PKEY_verify(context.get(), signature, signatureLength, digest, digestLength) == 1
               ? COMMUTIL_OK
               : COMMUTIL_CRYPTO_FAIL;
}

extern "C" CommUtilRetCode CommUtil_Inner_rsa_public_encrypt(
    int padding, const unsigned char* modulus, size_t modulusLength, const unsigned char* in,
    size_t inLength, unsigned char* out, size_t* outLength) {
    if (!IsPadding(padding) || modulus == nullptr || in == nullptr || outLength == nullptr ||
        inLength == 0 || !IsModulusLength(modulusLength)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t k = modulusLength;
    const size_t m = PlainBlockLength(padding, k);
    if (padding == RSA_NO_PADDING && inLength % k != 0) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t blocks = inLength / m + (inLength % m != 0 ? 1 : 0);
    if (blocks > SIZE_MAX / k) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t needed = blocks * k;
    if (out == nullptr || *outLength < needed) {
        const CommUtilRetCode ret = out == nullptr ? COMMUTIL_OK : COMMUTIL_BUFFER_TOO_SMALL;
        *outLength = needed;
        return ret;
    }
    Key key;
    const CommUtilRetCode ret = LoadKey(modulus, modulusLength, nullptr, &key);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    const KeyContext context = StartOperation(key, EVP_PKEY_encrypt_init, padding);
    if (context == nullptr) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    for (size_t i = 0; i < blocks; ++i) {
        const size_t offset = i * m;
        size_t length = k;
        if (EVP_PKEY_encrypt(context.get(), out + i * k, &length, in + offset,
                             std::min(m, inLength - offset)) != 1 ||
            length != k) {
            return COMMUTIL_CRYPTO_FAIL;
        }
    }
    *outLength = needed;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_Inner_rsa_private_decrypt(
    int padding, const unsigned char* modulus, size_t modulusLength,
    const unsigned char* privateExponent, size_t privateExponentLength, const unsigned char* in,
    size_t inLength, unsigned char* out, size_t* outLength) {
    if (!IsPadding(padding) || modulus == nullptr || privateExponent == nullptr || in == nullptr ||
        outLength == nullptr || inLength == 0 || !IsModulusLength(modulusLength) ||
        privateExponentLength != modulusLength || inLength % modulusLength != 0) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t k = modulusLength;
    const size_t blocks = inLength / k;
    const size_t m = PlainBlockLength(padding, k);
    const std::unique_ptr<unsigned char[]> plain(new (std::nothrow) unsigned char[m * blocks]);
    const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[k]);
    if (plain == nullptr || block == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    Key key;
    const CommUtilRetCode ret = LoadKey(modulus, modulusLength, privateExponent, &key);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    const KeyContext context = StartOperation(key, EVP_PKEY_decrypt_init, padding);
    if (context == nullptr) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    size_t total = 0;
    for (size_t i = 0; i < blocks; ++i) {
        size_t length = k;
        if (EVP_PKEY_decrypt(context.get(), block.get(), &length, in + i * k, k) != 1 ||
            length > m) {
            return COMMUTIL_CRYPTO_FAIL;
        }
        std::copy(block.get(), block.get() + length, plain.get() + total);
        total += length;
    }
    return commutil_crypto::HandOut(plain.get(), total, out, outLength,
                                    commutil_crypto::ShortLength::Needed);
}

extern "C" CommUtilRetCode CommUtil_rsa_public_encrypt(const unsigned char* modulus,
                                                       size_t modulusLength,
                                                       const unsigned char* in, size_t inLength,
                                                       unsigned char* out, size_t* outLength) {
    return CommUtil_Inner_rsa_public_encrypt(RSA_NO_PADDING, modulus, modulusLength, in, inLength,
                                             out, outLength);
}

extern "C" CommUtilRetCode CommUtil_rsa_public_encrypt_padding(const unsigned char* modulus,
                                                               size_t modulusLength,
                                                               const unsigned char* in,
                                                               size_t inLength, unsigned char* out,
                                                               size_t* outLength) {
    return CommUtil_Inner_rsa_public_encrypt(RSA_PKCS1_PADDING, modulus, modulusLength, in,
                                             inLength, out, outLength);
}

extern "C" CommUtilRetCode CommUtil_rsa_private_decrypt(const unsigned char* modulus,
                                                        size_t modulusLength,
                                                        const unsigned char* privateExponent,
                                                        size_t privateExponentLength,
                                                        const unsigned char* in, size_t inLength,
                                                        unsigned char* out, size_t* outLength) {
    return CommUtil_Inner_rsa_private_decrypt(RSA_NO_PADDING, modulus, modulusLength,
                                              privateExponent, privateExponentLength, in, inLength,
                                              out, outLength);
}

extern "C" CommUtilRetCode CommUtil_rsa_private_decrypt_padding(
    const unsigned char* modulus, size_t modulusLength, const unsigned char* privateExponent,
    size_t privateExponentLength, const unsigned char* in, size_t inLength, unsigned char* out,
    size_t* outLength) {
    return CommUtil_Inner_rsa_private_decrypt(RSA_PKCS1_PADDING, modulus, modulusLength,
                                              privateExponent, privateExponentLength, in, inLength,
                                              out, outLength);
}
