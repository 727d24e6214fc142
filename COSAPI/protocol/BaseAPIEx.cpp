/*
 * Supplies defaults that transports inherit and the helpers that prepare their contexts. A null
 * source context counts as an empty one, while a null destination is refused, so callers without
 * settings need no special case.
 */
#include "COSAPI/protocol/BaseAPIEx.h"

#include <cstring>

COSAPI_RET BaseAPIEx::initCommunicateMutex(const unsigned char*, unsigned long) {
    return cosret::OK;
}

COSAPI_RET BaseAPIEx::init_cosctx(const _cosDeviceContext* src, _cosDeviceContext* dst) {
    if (dst == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (src == nullptr) {
        *dst = _cosDeviceContext{};
    } else {
        *dst = *src;
    }
    return cosret::OK;
}

_cosDeviceContext BaseAPIEx::timedContext(const _cosDeviceContext* src, uint64_t timeoutMs) {
    _cosDeviceContext timed{};
    init_cosctx(src, &timed);
    // Written after the copy so that this limit replaces the caller's.
    timed.timeoutEnabled = 1;
    timed.timeout = timeoutMs;
    return timed;
}

COSAPI_RET BaseAPIEx::init_devctx(const _cosDeviceContext* src, _deviceContext* dst) {
    if (dst == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *dst = _deviceContext{};
    if (src == nullptr) {
        return cosret::OK;
    }
    // The two contexts are separate types and are copied field by field; a field added to both
    // needs a line here too, or the device layer sees its default.
    dst->direction = src->direction;
    dst->operation = src->operation;
    dst->operationArgument = src->operationArgument;
    dst->reserved1 = src->reserved1;
    dst->baudRate = src->baudRate;
    std::memcpy(dst->serialParameters, src->serialParameters, sizeof(dst->serialParameters));
    dst->timeoutEnabled = src->timeoutEnabled;
    dst->timeout = src->timeout;
    dst->reserved2 = src->reserved2;
    dst->reserved3 = src->reserved3;
    dst->reservedWord = src->reservedWord;
    std::memcpy(dst->reservedBlock, src->reservedBlock, sizeof(dst->reservedBlock));
    return cosret::OK;
}
