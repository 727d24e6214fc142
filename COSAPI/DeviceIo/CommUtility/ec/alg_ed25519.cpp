/*
 * Derives public keys, signs and verifies with Ed25519-style raw keys through OpenSSL's EVP
 * interface. Each function checks its lengths, wraps the raw bytes in a temporary Key and runs one
 * operation on it. Signing and verifying use the one-shot digest calls without naming a digest,
 * because Ed25519 hashes internally and takes the whole message at once. No state outlives a call.
 */
#include <openssl/evp.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

using namespace commutil;
using namespace commutil_ec;

namespace {

constexpr size_t kEdKeyLength = 32;
constexpr size_t kEdSignatureLength = 64;
// The room the public-key function asks for, although the key has 32 bytes.
constexpr size_t kEdPublicRoom = 64;
// The verifier takes messages of exactly this length.
constexpr size_t kEdVerifiedMessageLength = 32;

}  // namespace

// The curve value goes straight to OpenSSL as the key type, so it must be an EVP_PKEY identifier
// whose raw private key has 32 bytes; one that OpenSSL does not accept ends as
// COMMUTIL_CRYPTO_INIT_FAIL.
extern "C" CommUtilRetCode CommUtil_Inner_ed_private2public(int curve,
                                                            const unsigned char* privateKey,
                                                            size_t privateKeyLength,
                                                            unsigned char* publicKey,
                                                            size_t* publicKeyLength) {
    if (privateKey == nullptr || privateKeyLength != kEdKeyLength || publicKeyLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(publicKey, publicKeyLength, kEdPublicRoom, &ret)) {
        return ret;
    }
    const Key key(EVP_PKEY_new_raw_private_key(curve, nullptr, privateKey, privateKeyLength));
    if (key == nullptr) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // On input this is the capacity offered to OpenSSL, on output the number of bytes written; the
    // caller therefore gets the real key length, not the larger room asked for above.
    size_t length = kEdKeyLength;
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey, &length) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *publicKeyLength = length;
    return COMMUTIL_OK;
}

// Signs a non-empty message of any length. The public key may be null, but a non-null one with
// length 0 is refused; the signature itself is made from the private key alone.
extern "C" CommUtilRetCode CommUtil_Inner_ed_signature(
    int curve, const unsigned char* privateKey, size_t privateKeyLength,
    const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* message,
    size_t messageLength, unsigned char* signature, size_t* signatureLength) {
    if (privateKey == nullptr || privateKeyLength != kEdKeyLength || message == nullptr ||
        messageLength == 0 || signatureLength == nullptr ||
        (publicKey != nullptr && publicKeyLength == 0)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const Key key(EVP_PKEY_new_raw_private_key(curve, nullptr, privateKey, privateKeyLength));
    const commutil_crypto::DigestContext context(EVP_MD_CTX_new());
    if (context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // The third null is the digest: Ed25519 rejects an explicit one. A key that could not be built
    // is reported here together with a failed start.
    if (key == nullptr ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // The signature is made in a local buffer first, so a failed signing leaves the caller's
    // buffer untouched, and HandOut alone deals with its size.
    unsigned char made[kEdSignatureLength];
    size_t length = sizeof(made);
    if (EVP_DigestSign(context.get(), made, &length, message, messageLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return commutil_crypto::HandOut(made, length, signature, signatureLength,
                                    commutil_crypto::ShortLength::Needed);
}

// The curve argument is not read; the key is loaded as Ed25519 whatever the caller passes.
extern "C" CommUtilRetCode CommUtil_Inner_ed_verify_signature(
    int, const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* message,
    size_t messageLength, const unsigned char* signature, size_t signatureLength) {
    if (publicKey == nullptr || publicKeyLength != kEdKeyLength || message == nullptr ||
        messageLength != kEdVerifiedMessageLength || signature == nullptr ||
        signatureLength != kEdSignatureLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const Key key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, publicKeyLength));
    const commutil_crypto::DigestContext context(EVP_MD_CTX_new());
    if (context == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // Only a result of exactly 1 counts, since OpenSSL reports a mismatch as 0 and may use
    // negative values for errors. An unusable key and a wrong signature give the same code.
    const bool valid =
        key != nullptr &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature, signatureLength, message, messageLength) == 1;
    return valid ? COMMUTIL_OK : COMMUTIL_CRYPTO_FAIL;
}
