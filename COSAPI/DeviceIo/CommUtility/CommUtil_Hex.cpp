#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

// Value of each hex digit, -1 for every other character.
struct DigitValues {
    signed char value[256];
    constexpr DigitValues() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = -1;
        }
        for (int d = 0; d < 10; ++d) {
            value['0' + d] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; ++d) {
            value['A' + d] = static_cast<signed char>(10 + d);
            value['a' + d] = static_cast<signed char>(10 + d);
        }
    }
};

constexpr DigitValues kDigitValues;

int hexDigitValue(char c) {
    return kDigitValues.value[static_cast<unsigned char>(c)];
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_String2Hex(const char* text, unsigned char* bytes,
                                               size_t* length) {
    if (text == nullptr || length == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t textLength = std::strlen(text);
    if (textLength == 0 || textLength % 2 != 0) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t needed = textLength / 2;
    if (bytes == nullptr) {
        *length = needed;
        return COMMUTIL_OK;
    }
    if (*length < needed) {
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < needed; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return COMMUTIL_ARGUMENTBAD;
        }
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    *length = needed;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_Hex2String(const unsigned char* bytes, size_t count, char* text,
                                               size_t* length, uint8_t upper) {
    if (count == 0 || bytes == nullptr || length == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t needed = 2 * count + 1;
    if (text == nullptr) {
        *length = needed;
        return COMMUTIL_OK;
    }
    if (*length < needed) {
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    const char* digits = upper == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    text[2 * count] = '\0';
    *length = needed;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_TrimString(char* text) {
    if (text == nullptr || text[0] == '\0') {
        return COMMUTIL_ARGUMENTBAD;
    }
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        if (*from != ' ') {
            *to++ = *from;
        }
    }
    *to = '\0';
    return COMMUTIL_OK;
}
