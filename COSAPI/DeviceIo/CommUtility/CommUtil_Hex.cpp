#include <cstdio>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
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
    const char* format = upper == 1 ? "%02X" : "%02x";
    for (size_t i = 0; i < count; ++i) {
        if (std::snprintf(text + 2 * i, 3, format, bytes[i]) != 2) {
            return COMMUTIL_FAIL;
        }
    }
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
