/*
 * Computes message digests in one call each. The functions made by the macro pass through
 * DigestCall, which checks arguments, has ComputeDigest fill a local buffer through OpenSSL and
 * lets HandOut apply the length rules. Keccak-256 runs on its own hash state instead and repeats
 * those length rules itself.
 */
#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"
#include "COSAPI/DeviceIo/CommUtility/sha3.h"

using namespace commutil;
using commutil_crypto::Digest;

namespace {

// One-shot digest into `out`, which holds at least the digest size.
CommUtilRetCode ComputeDigest(Digest digest, const unsigned char* in, size_t inLength,
                              unsigned char* out, size_t* outLength) {
    const EVP_MD* algorithm = commutil_crypto::FetchDigest(digest);
    const commutil_crypto::DigestContext context(EVP_MD_CTX_new());
    // The null tests come first, so initialisation only sees a fetched algorithm and an allocated
    // context.
    if (algorithm == nullptr || context.get() == nullptr ||
        EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    if (EVP_DigestUpdate(context.get(), in, inLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), out, &length) != 1) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    *outLength = length;
    return COMMUTIL_OK;
}

// The digest is always computed; then the size query and the capacity rule.
CommUtilRetCode DigestCall(Digest digest, const unsigned char* in, size_t inLength,
                           unsigned char* out, size_t* outLength) {
    // A null input is accepted only together with length 0, which asks for the digest of the empty
    // message.
    if (outLength == nullptr || (in == nullptr && inLength != 0)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // Stands in for a null input so that the update gets a valid pointer; with length 0 its byte
    // is not read.
    static const unsigned char kEmpty = 0;
    // Large enough for each digest here, so a short caller buffer is found before anything is
    // written to it.
    unsigned char value[EVP_MAX_MD_SIZE];
    size_t valueLength = 0;
    CommUtilRetCode ret =
        ComputeDigest(digest, in != nullptr ? in : &kEmpty, inLength, value, &valueLength);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    return commutil_crypto::HandOut(value, valueLength, out, outLength,
                                    commutil_crypto::ShortLength::Unchanged);
}

}  // namespace

// Each expansion defines one exported function that differs only in its name and Digest value.
#define COMMUTIL_DIGEST_FUNCTION(name, digest)                                                    \
    extern "C" CommUtilRetCode name(const unsigned char* in, size_t inLength, unsigned char* out, \
                                    size_t* outLength) {                                          \
        return DigestCall(digest, in, inLength, out, outLength);                                  \
    }

COMMUTIL_DIGEST_FUNCTION(CommUtil_sha1, Digest::Sha1)
COMMUTIL_DIGEST_FUNCTION(CommUtil_sha256, Digest::Sha256)
COMMUTIL_DIGEST_FUNCTION(CommUtil_sha512, Digest::Sha512)
COMMUTIL_DIGEST_FUNCTION(CommUtil_ripemd160, Digest::Ripemd160)
COMMUTIL_DIGEST_FUNCTION(CommUtil_sm3, Digest::Sm3)

extern "C" CommUtilRetCode CommUtil_sha3(const unsigned char* in, size_t inLength,
                                         unsigned char* digest, size_t* digestLength) {
    constexpr size_t kHashLength = 32;
    // Stricter than DigestCall: empty input is refused, and even a size query needs a non-empty
    // input.
    if (in == nullptr || inLength == 0 || digestLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // Answered before any hashing, so a size query costs nothing here.
    if (digest == nullptr) {
        *digestLength = kHashLength;
        return COMMUTIL_OK;
    }
    if (*digestLength < kHashLength) {
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    KeccakState state;
    sha3_Init256(&state);
    sha3_Update(&state, in, inLength);
    const uint8_t* hash = sha3_Finalize(&state);
    std::copy(hash, hash + kHashLength, digest);
    *digestLength = kHashLength;
    return COMMUTIL_OK;
}
