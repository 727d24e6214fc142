/*
 * Applies one size-query and capacity rule to results that are already computed.
 */
#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

using namespace commutil;

namespace commutil_crypto {

CommUtilRetCode HandOut(const unsigned char* value, size_t valueLength, unsigned char* out,
                        size_t* outLength, ShortLength shortLength) {
    if (out == nullptr) {
        *outLength = valueLength;
        return COMMUTIL_OK;
    }
    if (*outLength < valueLength) {
        // Only Needed reports the required length here; under Unchanged a caller must ask with a
        // null `out`.
        if (shortLength == ShortLength::Needed) {
            *outLength = valueLength;
        }
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    std::copy(value, value + valueLength, out);
    *outLength = valueLength;
    return COMMUTIL_OK;
}

}  // namespace commutil_crypto
