#include <openssl/core_names.h>

#include <climits>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

using namespace commutil;
using commutil_crypto::Cipher;
using commutil_crypto::Digest;

namespace {

CommUtilRetCode ComputeHmac(const EVP_MD* md, const unsigned char* key, int keyLength,
                            const unsigned char* data, size_t dataLength, unsigned char* mac,
                            size_t* macLength) {
    // An empty key still needs a pointer: a null one means "keep the old key".
    static const unsigned char kEmptyKey = 0;
    const commutil_crypto::MacContext context(EVP_MAC_CTX_new(commutil_crypto::FetchHmac()));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char*>(EVP_MD_get0_name(md)), 0),
        OSSL_PARAM_construct_end(),
    };
    if (context == nullptr || EVP_MAC_init(context.get(), key != nullptr ? key : &kEmptyKey,
                                           static_cast<size_t>(keyLength), params) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    if (EVP_MAC_update(context.get(), data, dataLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    if (EVP_MAC_final(context.get(), mac, macLength, *macLength) != 1) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    return COMMUTIL_OK;
}

CommUtilRetCode HmacCall(Digest digest, const unsigned char* key, int keyLength,
                         const unsigned char* data, size_t dataLength, unsigned char* mac,
                         size_t* macLength) {
    if (data == nullptr || dataLength == 0 || macLength == nullptr || keyLength < 0 ||
        (key == nullptr && keyLength != 0)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const EVP_MD* md = commutil_crypto::FetchDigest(digest);
    if (md == nullptr) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    const size_t size = static_cast<size_t>(EVP_MD_get_size(md));
    if (mac == nullptr) {
        *macLength = size;
        return COMMUTIL_OK;
    }
    if (*macLength < size) {
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    size_t written = size;
    const CommUtilRetCode ret = ComputeHmac(md, key, keyLength, data, dataLength, mac, &written);
    if (ret == COMMUTIL_OK) {
        *macLength = written;
    }
    return ret;
}

}  // namespace

#define COMMUTIL_HMAC_FUNCTION(name, digest)                                       \
    extern "C" CommUtilRetCode name(const unsigned char* key, int keyLength,       \
                                    const unsigned char* data, size_t dataLength,  \
                                    unsigned char* mac, size_t* macLength) {       \
        return HmacCall(digest, key, keyLength, data, dataLength, mac, macLength); \
    }

COMMUTIL_HMAC_FUNCTION(CommUtil_hmac_sha1, Digest::Sha1)
COMMUTIL_HMAC_FUNCTION(CommUtil_hmac_sha256, Digest::Sha256)
COMMUTIL_HMAC_FUNCTION(CommUtil_hmac_sha512, Digest::Sha512)

extern "C" CommUtilRetCode CommUtil_2des_mac8(const unsigned char* key, const unsigned char* iv,
                                              const unsigned char* in, size_t inLength,
                                              unsigned char* mac, size_t* macLength) {
    constexpr size_t kBlock = 8;
    // The scratch holds the CBC pass over the whole input, so the stated size
    // must cover the input; it is never written beyond the input length.
    if (key == nullptr || iv == nullptr || in == nullptr || mac == nullptr ||
        macLength == nullptr || inLength == 0 || *macLength < inLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[inLength]);
    if (scratch == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    size_t length = 0;
    CommUtilRetCode ret = commutil_crypto::RunCipher(Cipher::DesCbc, key, iv, in, inLength,
                                                     scratch.get(), &length, 0, 1);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    unsigned char block[kBlock];
    ret = commutil_crypto::RunCipher(Cipher::DesEcb, key + kBlock, nullptr,
                                     scratch.get() + length - kBlock, kBlock, block, &length, 0, 0);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    ret = commutil_crypto::RunCipher(Cipher::DesEcb, key + 2 * kBlock, nullptr, block, kBlock, mac,
                                     &length, 0, 1);
    if (ret == COMMUTIL_OK) {
        *macLength = kBlock;
    }
    return ret;
}
