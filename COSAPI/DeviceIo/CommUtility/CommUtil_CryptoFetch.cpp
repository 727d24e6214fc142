/*
 * Looks up library algorithms on first use and keeps them in function-local statics, whose
 * initialisation C++ makes thread-safe. Later calls return the same pointers, which callers must
 * not free; a failed lookup is kept as null too.
 */
#include <openssl/provider.h>

#include <array>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

namespace commutil_crypto {

namespace {

// Indexed by the Digest value, so the order must follow the enum.
constexpr const char* kDigestNames[] = {"SHA1", "SHA256", "SHA512", "RIPEMD160", "SM3"};
constexpr size_t kDigestCount = sizeof(kDigestNames) / sizeof(kDigestNames[0]);
// Catches a count mismatch, not a wrong order: Sm3 is 4, and 4 + 1 matches five names.
static_assert(static_cast<size_t>(Digest::Sm3) + 1 == kDigestCount);

OSSL_LIB_CTX* MakeLegacyContext() {
    // A fresh context reads no configuration file; loading the provider here
    // leaves the process-wide default context untouched.
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (context != nullptr && OSSL_PROVIDER_load(context, "legacy") == nullptr) {
        OSSL_LIB_CTX_free(context);
        return nullptr;
    }
    return context;
}

std::array<EVP_MD*, kDigestCount> FetchAllDigests() {
    std::array<EVP_MD*, kDigestCount> digests{};
    for (size_t i = 0; i < kDigestCount; ++i) {
        digests[i] = EVP_MD_fetch(nullptr, kDigestNames[i], nullptr);
    }
    return digests;
}

}  // namespace

OSSL_LIB_CTX* LegacyContext() {
    static OSSL_LIB_CTX* const context = MakeLegacyContext();
    return context;
}

const EVP_MD* FetchDigest(Digest digest) {
    static const std::array<EVP_MD*, kDigestCount> digests = FetchAllDigests();
    return digests[static_cast<size_t>(digest)];
}

EVP_MAC* FetchHmac() {
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return hmac;
}

}  // namespace commutil_crypto
