/*
 * Converts between bytes and Base64 text with OpenSSL's EVP encoder and decoder. Encoding works
 * out the exact text size first, so it can answer a size query or refuse a short buffer before
 * writing. Decoding learns the exact size only at the end, so it goes through a scratch buffer and
 * then hands the result out.
 */
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

using namespace commutil;

namespace {

// The library's encoder and decoder take int lengths.
constexpr size_t kMaxInput = INT_MAX / 4 * 3;

using EncodeContext = commutil_crypto::Owned<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free>;

// Decodes into `out`, which holds at least textLength / 4 * 3 + 3 bytes.
CommUtilRetCode Decode(const char* text, size_t textLength, unsigned char* out, size_t* length) {
    const EncodeContext context(EVP_ENCODE_CTX_new());
    if (context == nullptr) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    EVP_DecodeInit(context.get());
    int updateLength = 0;
    // Only a negative result is an error: 0 means that the end of the data was reached, 1 that
    // more could follow.
    if (EVP_DecodeUpdate(context.get(), out, &updateLength,
                         reinterpret_cast<const unsigned char*>(text),
                         static_cast<int>(textLength)) < 0) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    int finalLength = 0;
    // Fails when the text stops inside a group of four characters, which the update alone does not
    // report.
    if (EVP_DecodeFinal(context.get(), out + updateLength, &finalLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *length = static_cast<size_t>(updateLength) + static_cast<size_t>(finalLength);
    return COMMUTIL_OK;
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_EncodeBase64(const unsigned char* in, size_t inLength,
                                                 char* text, size_t* textLength) {
    if (in == nullptr || inLength == 0 || textLength == nullptr || inLength > kMaxInput) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // Four characters per started group of three bytes, one line, then the NUL.
    const size_t needed = (inLength + 2) / 3 * 4 + 1;
    // Size query: a null `text` yields the room needed, NUL included. For 5 bytes that is (5 + 2)
    // / 3 * 4 + 1 = 9.
    if (text == nullptr) {
        *textLength = needed;
        return COMMUTIL_OK;
    }
    if (*textLength < needed) {
        *textLength = needed;
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), in, static_cast<int>(inLength));
    // EVP_EncodeBlock writes the NUL but does not count it, hence the + 1 in the comparison.
    if (written < 0 || static_cast<size_t>(written) + 1 != needed) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *textLength = needed;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_DecodeBase64(const char* text, size_t textLength,
                                                 unsigned char* bytes, size_t* length) {
    if (text == nullptr || textLength == 0 || length == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // A length that counts the terminating NUL, as the encoder reports it, is fine.
    textLength = strnlen(text, textLength);
    // Tested after the trim, so a text that starts with a NUL is refused as empty.
    if (textLength == 0 || textLength > INT_MAX) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // An upper bound with a spare group: 8 characters give 8 / 4 * 3 + 3 = 9 bytes for at most 6
    // decoded ones.
    const size_t capacity = textLength / 4 * 3 + 3;
    const std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[capacity]);
    if (scratch == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    size_t decoded = 0;
    const CommUtilRetCode ret = Decode(text, textLength, scratch.get(), &decoded);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    return commutil_crypto::HandOut(scratch.get(), decoded, bytes, length,
                                    commutil_crypto::ShortLength::Needed);
}
