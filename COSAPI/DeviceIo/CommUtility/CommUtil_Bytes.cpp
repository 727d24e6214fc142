/*
 * Provides the byte-order answer, in-place reversal and XOR of equally long buffers, none of which
 * keeps state between calls.
 */
#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

// A constant answer; nothing is probed at run time.
extern "C" int CommUtil_IsLittleEndian(void) {
    return 1;
}

extern "C" void CommUtil_ReverseData(unsigned char* buffer, size_t length) {
    if (buffer == nullptr || length < 2) {
        return;
    }
    std::reverse(buffer, buffer + length);
}

extern "C" CommUtilRetCode CommUtil_XorData(const unsigned char* a, size_t aLength,
                                            const unsigned char* b, size_t bLength,
                                            unsigned char* out, size_t* outLength) {
    // Zero lengths pass if the pointers are set, and then report 0 bytes.
    if (a == nullptr || b == nullptr || out == nullptr || outLength == nullptr ||
        aLength != bLength || *outLength < aLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    for (size_t i = 0; i < aLength; ++i) {
        // Each position is read before it is written, so `out` may be the same buffer as `a` or
        // `b`.
        out[i] = a[i] ^ b[i];
    }
    *outLength = aLength;
    return COMMUTIL_OK;
}
