/*
 * Adds and strips block padding in which each pad byte holds the pad length. Both functions share
 * one size protocol: a null out only reports the needed size, a short buffer fails but still
 * reports it, and success stores the bytes written.
 */
#include <cstring>

#include "tools/common/TestUtil.h"

namespace trftools {

COSAPI_RET paddingData(const uint8_t* data, size_t length, size_t blockSize, uint8_t* out,
                       size_t* outLength) {
    if (data == nullptr || outLength == nullptr || blockSize == 0) {
        return cosret::ARGUMENTBAD;
    }
    // A full block is added when length is already a multiple: with blocks of 16, length 30 gives
    // 2 and length 32 gives 16, so depaddingData has a pad byte to read.
    const size_t pad = blockSize - length % blockSize;
    if (length > SIZE_MAX - pad) {
        return cosret::ARGUMENTBAD;
    }
    const size_t padded = length + pad;
    if (out == nullptr) {
        *outLength = padded;
        return cosret::OK;
    }
    if (*outLength < padded) {
        *outLength = padded;
        return cosret::BUFFER_TOO_SMALL;
    }
    memmove(out, data, length);
    memset(out + length, static_cast<uint8_t>(pad), pad);
    *outLength = padded;
    return cosret::OK;
}

COSAPI_RET depaddingData(const uint8_t* data, size_t length, size_t blockSize, uint8_t* out,
                         size_t* outLength) {
    if (data == nullptr || outLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (length == 0) {
        return cosret::IN_DATA_INVALID;
    }
    const size_t pad = data[length - 1];
    // The check against length keeps length - pad from wrapping below zero.
    if (pad == 0 || pad > blockSize || pad > length) {
        return cosret::IN_DATA_INVALID;
    }
    for (size_t i = length - pad; i < length; ++i) {
        if (data[i] != pad) {
            return cosret::IN_DATA_INVALID;
        }
    }
    const size_t kept = length - pad;
    if (out == nullptr) {
        *outLength = kept;
        return cosret::OK;
    }
    if (*outLength < kept) {
        *outLength = kept;
        return cosret::BUFFER_TOO_SMALL;
    }
    memmove(out, data, kept);
    *outLength = kept;
    return cosret::OK;
}

}  // namespace trftools
