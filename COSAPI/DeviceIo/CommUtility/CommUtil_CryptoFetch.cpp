#include <openssl/provider.h>

#include <array>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

namespace commutil_crypto {

namespace {

struct CipherName {
    const char* name;
    bool legacy;  // only the legacy provider carries it
};

// Order follows the Cipher enumeration.
constexpr CipherName kCipherNames[] = {
    {"AES-128-ECB", false},  {"AES-128-CBC", false},  {"AES-256-ECB", false},
    {"AES-256-CBC", false},  {"DES-ECB", true},       {"DES-CBC", true},
    {"DES-EDE3-ECB", false}, {"DES-EDE3-CBC", false}, {"SM4-ECB", false},
    {"SM4-CBC", false},      {"SM4-OFB", false},      {"SM4-CFB", false},
};
constexpr size_t kCipherCount = sizeof(kCipherNames) / sizeof(kCipherNames[0]);
static_assert(static_cast<size_t>(Cipher::Sm4Cfb) + 1 == kCipherCount);

constexpr const char* kDigestNames[] = {"SHA1", "SHA256", "SHA512", "RIPEMD160", "SM3"};
constexpr size_t kDigestCount = sizeof(kDigestNames) / sizeof(kDigestNames[0]);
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

std::array<EVP_CIPHER*, kCipherCount> FetchAllCiphers() {
    std::array<EVP_CIPHER*, kCipherCount> ciphers{};
    for (size_t i = 0; i < kCipherCount; ++i) {
        const CipherName& entry = kCipherNames[i];
        OSSL_LIB_CTX* context = entry.legacy ? LegacyContext() : nullptr;
        if (!entry.legacy || context != nullptr) {
            ciphers[i] = EVP_CIPHER_fetch(context, entry.name, nullptr);
        }
    }
    return ciphers;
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

const EVP_CIPHER* FetchCipher(Cipher cipher) {
    static const std::array<EVP_CIPHER*, kCipherCount> ciphers = FetchAllCiphers();
    return ciphers[static_cast<size_t>(cipher)];
}

const EVP_MD* FetchDigest(Digest digest) {
    static const std::array<EVP_MD*, kDigestCount> digests = FetchAllDigests();
    return digests[static_cast<size_t>(digest)];
}

}  // namespace commutil_crypto
