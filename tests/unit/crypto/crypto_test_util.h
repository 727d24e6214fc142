/*
 * Converts between hex text, plain text and byte vectors for the crypto tests, with the hex work
 * done by the CommUtil functions.
 */
#ifndef TESTS_UNIT_CRYPTO_CRYPTO_TEST_UTIL_H
#define TESTS_UNIT_CRYPTO_CRYPTO_TEST_UTIL_H

#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace crypto_test {

using Bytes = std::vector<unsigned char>;

inline Bytes FromHex(const std::string& hex) {
    Bytes bytes(hex.size() / 2);
    size_t length = bytes.size();
    // Empty text skips the conversion and gives an empty vector.
    if (!hex.empty()) {
        CommUtil_String2Hex(hex.c_str(), bytes.data(), &length);
    }
    return bytes;
}

inline std::string ToHex(const unsigned char* data, size_t length) {
    // One character more than the digits, for the NUL; the resize below cuts it off again.
    std::string text(2 * length + 1, '\0');
    size_t textLength = text.size();
    CommUtil_Hex2String(data, length, text.data(), &textLength, 0);
    text.resize(2 * length);
    return text;
}

inline std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

inline Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace crypto_test

#endif
