/*
 * Generates SM2 key pairs and signs or verifies either a whole message or a ready 32-byte digest.
 * The message functions let OpenSSL compute SM3 over a value bound to the user identifier and
 * public key, followed by the message; the core functions take that digest as given and involve no
 * identifier. OpenSSL works with DER signatures while callers exchange a fixed-length r || s, so
 * signing ends in WriteSignature and verification begins with RawToDer. Keys and contexts live for
 * one call only.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

using namespace commutil;
using namespace commutil_ec;

namespace {

// The default user identifier of GM/T 0009.
constexpr unsigned char kDefaultUserId[] = "1234567812345678";
// Leaves out the terminating zero of the literal: 17 - 1 = 16 bytes. Counting it would change the
// hashed identifier, and signatures would no longer match those of other SM2 implementations using
// the default.
constexpr size_t kDefaultUserIdLength = sizeof(kDefaultUserId) - 1;
constexpr size_t kDigestLength = 32;

// Sets the user identifier (the caller's or the default) on a fresh digest
// signing or verifying context, before any message byte.
bool SetUserId(EVP_PKEY_CTX* context, const unsigned char* userId, size_t userIdLength) {
    // A non-null pointer with length 0 counts as not given, so it selects the default. Signer and
    // verifier must end up with the same identifier, because it enters the hash ahead of the
    // message.
    const bool given = userId != nullptr && userIdLength != 0;
    return context != nullptr &&
           EVP_PKEY_CTX_set1_id(context, given ? userId : kDefaultUserId,
                                given ? userIdLength : kDefaultUserIdLength) == 1;
}

// An SM3 digest signing or verifying context carrying the user identifier.
CommUtilRetCode StartMessageContext(bool signing, const Key& key, const unsigned char* userId,
                                    size_t userIdLength, commutil_crypto::DigestContext* context) {
    // The context is handed to the caller through the owner it passed in, which also frees it if a
    // later step here fails.
    context->reset(EVP_MD_CTX_new());
    if (*context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    EVP_PKEY_CTX* keyContext = nullptr;  // owned by the digest context
    const int started = signing ? EVP_DigestSignInit_ex(context->get(), &keyContext, "SM3", nullptr,
                                                        nullptr, key.get(), nullptr)
                                : EVP_DigestVerifyInit_ex(context->get(), &keyContext, "SM3",
                                                          nullptr, nullptr, key.get(), nullptr);
    // The order within the test matters: keyContext is filled in only by a successful start.
    if (started != 1 || !SetUserId(keyContext, userId, userIdLength)) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    return COMMUTIL_OK;
}

// Writes r || s from the DER signature into the (already cleared) buffer.
CommUtilRetCode WriteSignature(const std::vector<unsigned char>& der, unsigned char* signature,
                               size_t* signatureLength) {
    // Converting into a local array keeps a failed conversion from leaving a partial signature
    // with the caller; neither the buffer nor the length is changed in that case.
    unsigned char raw[kSignatureLength];
    const CommUtilRetCode ret = DerToRaw(der, raw);
    if (ret == COMMUTIL_OK) {
        std::copy(raw, raw + kSignatureLength, signature);
        *signatureLength = kSignatureLength;
    }
    return ret;
}

// Hashes and signs the message in one context and returns the signature as DER.
CommUtilRetCode SignMessage(const Key& key, const unsigned char* userId, size_t userIdLength,
                            const unsigned char* message, size_t messageLength,
                            std::vector<unsigned char>* der) {
    commutil_crypto::DigestContext context;
    const CommUtilRetCode ret = StartMessageContext(true, key, userId, userIdLength, &context);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    if (EVP_DigestSignUpdate(context.get(), message, messageLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // The call without a buffer only reports the largest possible size and does not finish the
    // signature, so the context can still be used for the second call.
    size_t length = 0;
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    der->resize(length);
    if (EVP_DigestSignFinal(context.get(), der->data(), &length) != 1) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    // DER length varies. The bound for 32-byte numbers is 2 + 35 + 35 = 72, as a set top bit costs
    // an extra zero byte; if neither r nor s needs it, the signature has at most 70 bytes and the
    // tail must go.
    der->resize(length);
    return COMMUTIL_OK;
}

// Signs the digest as it stands, reading exactly kDigestLength bytes. The caller must already have
// mixed the user identifier and public key into it if the result is to match a message signature.
CommUtilRetCode SignDigest(const Key& key, const unsigned char* digest,
                           std::vector<unsigned char>* der) {
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    if (EVP_PKEY_sign_init(context.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    size_t length = 0;
    if (EVP_PKEY_sign(context.get(), nullptr, &length, digest, kDigestLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    der->resize(length);
    if (EVP_PKEY_sign(context.get(), der->data(), &length, digest, kDigestLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // As in SignMessage, the first length was an upper bound and the second is the real one.
    der->resize(length);
    return COMMUTIL_OK;
}

CommUtilRetCode GenerateKey(Key* key) {
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    if (context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // Must start as null: EVP_PKEY_keygen then allocates the key itself, and the caller's owner
    // takes it over below.
    EVP_PKEY* made = nullptr;
    if (EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    key->reset(made);
    return COMMUTIL_OK;
}

}  // namespace

// Both output buffers must be non-null here, whereas the signing functions leave a null output
// buffer for OutputFits to judge.
extern "C" CommUtilRetCode CommUtil_sm2_genkey(unsigned char* publicKey, size_t* publicKeyLength,
                                               unsigned char* privateKey,
                                               size_t* privateKeyLength) {
    if (publicKey == nullptr || publicKeyLength == nullptr || privateKey == nullptr ||
        privateKeyLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Key key;
    CommUtilRetCode ret = GenerateKey(&key);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    // Room for the uncompressed encoding: the prefix byte 0x04, then X and Y, which is 65 bytes
    // for SM2.
    unsigned char encoded[1 + kPointLength];
    size_t encodedLength = 0;
    BIGNUM* scalar = nullptr;
    // Checks that the encoding has the expected size and prefix before the private number is
    // fetched, so that stripping the first byte below leaves exactly X || Y.
    const bool extracted =
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded,
                                        sizeof(encoded), &encodedLength) == 1 &&
        encodedLength == sizeof(encoded) && encoded[0] == 0x04 &&
        EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) == 1;
    // OpenSSL allocated this number and left it to the caller. Taking ownership before extracted
    // is tested frees it on every path, and a null is harmless.
    const Secret secret(scalar);
    if (!extracted) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    if (!OutputFits(publicKey, publicKeyLength, kPointLength, &ret)) {
        return ret;
    }
    // Skips the 0x04 prefix, which is not part of the public key format used by these functions.
    std::copy(encoded + 1, encoded + sizeof(encoded), publicKey);
    *publicKeyLength = kPointLength;
    if (!OutputFits(privateKey, privateKeyLength, kScalarLength, &ret)) {
        return ret;
    }
    // Pads with leading zeros, so a private key whose top bytes are zero still fills the full
    // fixed length.
    if (BN_bn2binpad(secret.get(), privateKey, kScalarLength) < 0) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    *privateKeyLength = kScalarLength;
    return COMMUTIL_OK;
}

// Signs a non-empty message. A missing user identifier is not an error, as SetUserId then supplies
// the default.
extern "C" CommUtilRetCode CommUtil_sm2_signature(const unsigned char* privateKey,
                                                  size_t privateKeyLength,
                                                  const unsigned char* userId, size_t userIdLength,
                                                  const unsigned char* message,
                                                  size_t messageLength, unsigned char* signature,
                                                  size_t* signatureLength) {
    if (privateKey == nullptr || privateKeyLength != kScalarLength || message == nullptr ||
        messageLength == 0 || signatureLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(signature, signatureLength, kSignatureLength, &ret)) {
        return ret;
    }
    // Clears the whole length the caller announced before any step that can fail, so a later error
    // leaves zeros instead of old content. It relies on OutputFits having accepted the buffer.
    std::memset(signature, 0, *signatureLength);
    Key key;
    std::vector<unsigned char> der;
    if ((ret = LoadSm2PrivateKey(privateKey, &key)) != COMMUTIL_OK ||
        (ret = SignMessage(key, userId, userIdLength, message, messageLength, &der)) !=
            COMMUTIL_OK) {
        return ret;
    }
    return WriteSignature(der, signature, signatureLength);
}

// Verifies against the message and the same user identifier that was used for signing. The
// signature length is not compared here but passed on to RawToDer together with the bytes.
extern "C" CommUtilRetCode CommUtil_sm2_verify_signature(
    const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* userId,
    size_t userIdLength, const unsigned char* message, size_t messageLength,
    const unsigned char* signature, size_t signatureLength) {
    if (publicKey == nullptr || publicKeyLength != kPointLength || message == nullptr ||
        messageLength == 0 || signature == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Key key;
    std::vector<unsigned char> der;
    CommUtilRetCode ret = LoadSm2PublicKey(publicKey, &key);
    // The key is loaded first, so if both the key and the signature are unusable, the caller sees
    // the code for the key.
    if (ret != COMMUTIL_OK || (ret = RawToDer(signature, signatureLength, &der)) != COMMUTIL_OK) {
        return ret;
    }
    commutil_crypto::DigestContext context;
    if ((ret = StartMessageContext(false, key, userId, userIdLength, &context)) != COMMUTIL_OK) {
        return ret;
    }
    if (EVP_DigestVerifyUpdate(context.get(), message, messageLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // Only 1 means a match; 0 and negative results both become COMMUTIL_CRYPTO_FINAL_FAIL, a
    // different code from the one CommUtil_sm2_verify_signature_core gives for a mismatch.
    return EVP_DigestVerifyFinal(context.get(), der.data(), der.size()) == 1
               ? COMMUTIL_OK
               : COMMUTIL_CRYPTO_FINAL_FAIL;
}

// Takes a digest of exactly 32 bytes instead of a message, and so has no user identifier
// parameter; the identifier must already be part of the digest.
extern "C" CommUtilRetCode CommUtil_sm2_signature_core(
    const unsigned char* privateKey, size_t privateKeyLength, const unsigned char* digest,
    size_t digestLength, unsigned char* signature, size_t* signatureLength) {
    if (privateKey == nullptr || privateKeyLength != kScalarLength || digest == nullptr ||
        digestLength != kDigestLength || signatureLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(signature, signatureLength, kSignatureLength, &ret)) {
        return ret;
    }
    std::memset(signature, 0, *signatureLength);
    Key key;
    std::vector<unsigned char> der;
    // Evaluated left to right, so signing starts only with a loaded key and ret holds the first
    // failure.
    if ((ret = LoadSm2PrivateKey(privateKey, &key)) != COMMUTIL_OK ||
        (ret = SignDigest(key, digest, &der)) != COMMUTIL_OK) {
        return ret;
    }
    return WriteSignature(der, signature, signatureLength);
}

// Counterpart of CommUtil_sm2_signature_core: it hashes nothing, so the digest must be built
// exactly as it was for signing.
extern "C" CommUtilRetCode CommUtil_sm2_verify_signature_core(
    const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* digest,
    size_t digestLength, const unsigned char* signature, size_t signatureLength) {
    if (publicKey == nullptr || publicKeyLength != kPointLength || digest == nullptr ||
        digestLength != kDigestLength || signature == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Key key;
    std::vector<unsigned char> der;
    CommUtilRetCode ret = LoadSm2PublicKey(publicKey, &key);
    if (ret != COMMUTIL_OK || (ret = RawToDer(signature, signatureLength, &der)) != COMMUTIL_OK) {
        return ret;
    }
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    if (EVP_PKEY_verify_init(context.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // Errors inside OpenSSL and a plain mismatch both end as COMMUTIL_CRYPTO_FAIL, so the caller
    // cannot tell them apart.
    return EVP_PKEY_verify(context.get(), der.data(), der.size(), digest, kDigestLength) == 1
               ? COMMUTIL_OK
               : COMMUTIL_CRYPTO_FAIL;
}
