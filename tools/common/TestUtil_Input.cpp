/*
 * Asks the user for PINs, text, hex bytes and numbers on the console and repeats the question
 * until the answer is usable. Text goes through readFilledLine or console::readLine, numbers
 * through console::readNumberUntil, and the end of input leaves the loops with kInputEnded. The
 * functions that fill a buffer take its capacity in *length and put the needed size there, even
 * when the buffer is too small. A buffer that is too small is reported to the caller, not asked
 * about again.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using console::Line;
using console::prompt;

constexpr size_t kMaxPinLength = 16;
constexpr size_t kMaxLineLength = 5119;
// The longest line with an even number of digits has 5118 characters, which make 2559 bytes, and
// 5119 / 2 is also 2559. The local array in inputHexData therefore holds whatever an accepted line
// can produce.
constexpr size_t kMaxHexBytes = kMaxLineLength / 2;

const char kLengthInvalid[] = "Length input invalid, please input again: ";

// Reads lines until one is not empty and not too long.
COSAPI_RET readFilledLine(std::string* line, size_t maximum) {
    for (;;) {
        const Line read = console::readLine(line, maximum);
        if (read == Line::ENDED) {
            return kInputEnded;
        }
        if (read == Line::READ && !line->empty()) {
            return cosret::OK;
        }
        prompt("%s", kLengthInvalid);
    }
}

// The capacity has to be compared before *length is overwritten with the needed size. With a
// capacity of 4 and a text of 6 characters, *length becomes 6, the buffer stays untouched and
// IN_DATA_INVALID is returned. No terminator is added.
COSAPI_RET copyOut(const std::string& text, uint8_t* buffer, size_t* length) {
    const bool fits = *length >= text.size();
    *length = text.size();
    if (!fits) {
        return cosret::IN_DATA_INVALID;
    }
    memcpy(buffer, text.data(), text.size());
    return cosret::OK;
}

// A negative answer is taken as its low byte.
COSAPI_RET readByteBelow256(uint8_t* out, const char* question) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    prompt("%s", question);
    long long read = 0;
    // The lower bound of INT_MIN lets negative answers in, and the cast below keeps their low
    // byte: -1 is stored as 255 and -256 as 0.
    if (!console::readNumberUntil(INT_MIN, 255, &read,
                                  [] { prompt("SOID value invalid, please input again: "); })) {
        return kInputEnded;
    }
    *out = static_cast<uint8_t>(read);
    return cosret::OK;
}

}  // namespace

COSAPI_RET inputPinData(unsigned int pinType, uint8_t* buffer, size_t* length) {
    if (pinType > 1 || buffer == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    prompt("Please input %s Pin: ", getPinTypeString(pinType));
    std::string pin;
    const COSAPI_RET ret = readFilledLine(&pin, kMaxPinLength);
    return ret != cosret::OK ? ret : copyOut(pin, buffer, length);
}

COSAPI_RET inputStringData(uint8_t* buffer, size_t* length) {
    if (buffer == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::string text;
    const COSAPI_RET ret = readFilledLine(&text, kMaxLineLength);
    return ret != cosret::OK ? ret : copyOut(text, buffer, length);
}

COSAPI_RET inputString(char* buffer, size_t* length, const char* defaultText) {
    if (buffer == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::string text;
    for (;;) {
        const Line read = console::readLine(&text, kMaxLineLength);
        if (read == Line::ENDED) {
            return kInputEnded;
        }
        // The default replaces an empty line only, not one that was too long. If the default is
        // itself empty, the question is asked again.
        if (read == Line::READ && text.empty() && defaultText != nullptr) {
            text = defaultText;
        }
        if (read == Line::READ && !text.empty()) {
            break;
        }
        prompt("%s", kLengthInvalid);
    }
    // Unlike inputStringData, the size here counts the terminator: "abc" needs a capacity of 4 and
    // sets *length to 4.
    const bool fits = *length >= text.size() + 1;
    *length = text.size() + 1;
    if (!fits) {
        return cosret::IN_DATA_INVALID;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return cosret::OK;
}

COSAPI_RET inputHexData(uint8_t* buffer, size_t* length) {
    if (buffer == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    uint8_t bytes[kMaxHexBytes];
    size_t count = 0;
    for (;;) {
        std::string text;
        const COSAPI_RET ret = readFilledLine(&text, kMaxLineLength);
        if (ret != cosret::OK) {
            return ret;
        }
        if (text.size() % 2 != 0) {
            prompt("%s", kLengthInvalid);
            continue;
        }
        // The converter takes count by pointer, so the full capacity is set again before each
        // attempt.
        count = sizeof(bytes);
        if (CommUtil_String2Hex(text.c_str(), bytes, &count) == commutil::COMMUTIL_OK) {
            break;
        }
        prompt("Hex string invalid, please input again: ");
    }
    const bool fits = *length >= count;
    *length = count;
    if (!fits) {
        return cosret::BUFFER_TOO_SMALL;
    }
    memcpy(buffer, bytes, count);
    return cosret::OK;
}

COSAPI_RET inputBitLen(bool fixed256, int* bits) {
    if (bits == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Nothing is read here; the only choice is printed after the question as if it had been typed.
    if (fixed256) {
        prompt("Please input RSA bit length (256): ");
        *bits = 256;
        prompt("%d", *bits);
        return cosret::OK;
    }
    prompt("Please input RSA bit length (1024 / 2048): ");
    const auto again = [] { prompt("bit length error, please input again: "); };
    for (;;) {
        long long read = 0;
        if (!console::readNumberUntil(1024, 2048, &read, again)) {
            return kInputEnded;
        }
        // The range check alone would let a value such as 1536 through, so both permitted lengths
        // are compared exactly and anything else is asked again.
        if (read == 1024 || read == 2048) {
            *bits = static_cast<int>(read);
            return cosret::OK;
        }
        again();
    }
}

COSAPI_RET inputSOID(uint8_t* soid) {
    return readByteBelow256(soid, "Please input SOID: ");
}

COSAPI_RET inputDiskID(uint8_t* diskId) {
    return readByteBelow256(diskId, "Please input Disk ID: ");
}

// Prints no question of its own, so callers prompt first, and they also check value for null. When
// input ends, *value keeps its old content.
COSAPI_RET readSizeInRange(size_t minimum, size_t maximum, size_t* value,
                           const std::function<void()>& retry) {
    // Limits above LLONG_MAX are lowered to it before the cast. Without this, a 64-bit maximum of
    // SIZE_MAX would turn into -1 and leave an empty range.
    const auto top = static_cast<size_t>(LLONG_MAX);
    long long read = 0;
    if (!console::readNumberUntil(static_cast<long long>(std::min(minimum, top)),
                                  static_cast<long long>(std::min(maximum, top)), &read, retry)) {
        return kInputEnded;
    }
    *value = static_cast<size_t>(read);
    return cosret::OK;
}

COSAPI_RET inputCommonNumber(const char* name, size_t minimum, size_t maximum, size_t* value) {
    if (name == nullptr || value == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    prompt("Please input %s [%zd - %zd]: ", name, minimum, maximum);
    return readSizeInRange(minimum, maximum, value, [&] {
        prompt("input %s error, must in [%zd - %zd], please input again: ", name, minimum, maximum);
    });
}

COSAPI_RET inputPortNumber(size_t minimum, size_t maximum, size_t* value) {
    if (value == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    prompt("Please input port number (%zd - %zd): ", minimum, maximum);
    return readSizeInRange(minimum, maximum, value,
                           [] { prompt("port number error, please input again: "); });
}

COSAPI_RET inputSize(const char* name, size_t minimum, size_t maximum, size_t* value) {
    if (name == nullptr || value == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    prompt("Please input %s (range: [%zd, %zd]): ", name, minimum, maximum);
    return readSizeInRange(minimum, maximum, value,
                           [] { prompt("input value error, please input again: "); });
}

}  // namespace trftools
