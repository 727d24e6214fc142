/*
 * Builds the smart keys' device and PIN commands and unpacks their replies. A builder picks the
 * instruction, P2 and payload and hands them to carry, expect or carryExpect; sending is left to
 * the caller, who then gives the reply to the matching reader. The readers test the reply length
 * first and write to the caller's memory only once it passes. No state is kept between calls.
 */
#include "COSAPI/skf/SKFDeviceCommands.h"

#include <cstring>

namespace skf {

namespace {

// Copies `width` reply bytes from `offset` into `field`, as they came.
void take(const Bytes& reply, size_t offset, void* field, size_t width) {
    // Checks no bounds itself, so a reader must test the reply length before its first call.
    std::memcpy(field, reply.data() + offset, width);
}

}  // namespace

KeyApdu setLabelRequest(const unsigned char* label, unsigned long length) {
    return carry(INS_SET_LABEL, 0, label, length);
}

KeyApdu devInfoRequest() {
    return expect(INS_DEV_INFO, 0, 0);
}

KeyApdu devAuthRequest(unsigned char p2, const unsigned char* data, unsigned long length) {
    return carry(INS_DEV_AUTH, p2, data, length);
}

KeyApdu plainDevAuthKeyRequest(const unsigned char* key, unsigned long length) {
    return carry(INS_CHANGE_DEV_AUTH_KEY, 0, key, length);
}

KeyApdu randomRequest(unsigned long count) {
    return expect(INS_RANDOM, 0, count);
}

KeyApdu verifyPinRequest(unsigned char pinType, const Bytes& data) {
    return carry(INS_VERIFY_PIN, pinType, data.data(), data.size());
}

KeyApdu pinInfoRequest(unsigned char pinType, const Bytes& handle) {
    return carryExpect(INS_PIN_INFO, pinType, handle.data(), handle.size(), kPinInfoLength);
}

KeyApdu clearSecureStateRequest(const Bytes& handle) {
    return carry(INS_CLEAR_SECURE_STATE, 0, handle.data(), handle.size());
}

COSAPI_RET devAuthP2(unsigned int alg, unsigned char* p2) {
    // An id with several class bits takes the first match: SM1 and SM4 together give 2. On
    // ARGUMENTBAD *p2 stays unwritten.
    if ((alg & kClassSM1) != 0) {
        *p2 = 2;
    } else if ((alg & kClassSM4) != 0) {
        *p2 = 0;
    } else if ((alg & kClassSSF33) != 0) {
        *p2 = 1;
    } else {
        return cosret::ARGUMENTBAD;
    }
    return cosret::OK;
}

COSAPI_RET readRandom(const Bytes& reply, unsigned long count, unsigned char* out) {
    if (reply.size() < count) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // With a count of 0 the copy is skipped, so `out` is not touched.
    if (count != 0) {
        std::memcpy(out, reply.data(), count);
    }
    return cosret::OK;
}

COSAPI_RET readDevInfo(const Bytes& reply, _COSAPI_SKF_DevInfo* info) {
    if (reply.size() < kDevInfoLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Offsets are positions in the reply, not in the record, so struct padding cannot shift a
    // read. Words keep the reply's byte order, since take swaps nothing.
    take(reply, 0, info->leadWords, sizeof(info->leadWords));
    take(reply, 4, info->text, sizeof(info->text));
    take(reply, 164, info->serialNumber, sizeof(info->serialNumber));
    take(reply, 196, &info->midWord, sizeof(info->midWord));
    take(reply, 198, info->cosVersion, sizeof(info->cosVersion));
    take(reply, 200, info->longWords, sizeof(info->longWords));
    take(reply, 224, info->tailWords, sizeof(info->tailWords));
    take(reply, 230, info->tailBytes, sizeof(info->tailBytes));
    take(reply, 232, &info->lastWord, sizeof(info->lastWord));
    return cosret::OK;
}

COSAPI_RET readPinInfo(const Bytes& reply, _COSAPI_SKF_PinInfo* info) {
    if (reply.size() != kPinInfoLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    take(reply, 0, &info->field16, sizeof(info->field16));
    info->field8 = reply[2];
    return cosret::OK;
}

}  // namespace skf
