/*
 * Turns one raw key reply and a few fixed values into the caller's device information record,
 * checking the reply's length against the requested fields before the first write.
 */
#include "COSAPI/devices/SKFKeyInfoReply.h"

#include <cstring>

namespace skf_key_info {

namespace {

// How many reply bytes the fields of `flags` need.
unsigned long neededLength(unsigned int flags) {
    // Tested first because it ends further on: 198 + 2 = 200 bytes also cover the serial number,
    // which ends at 164 + 32 = 196.
    if ((flags & devinfo::COS_VERSION) != 0) {
        return kCOSVersionOffset + kCOSVersionLength;
    }
    if ((flags & devinfo::SERIAL_NUMBER) != 0) {
        return kSerialOffset + kSerialLength;
    }
    return 0;
}

}  // namespace

COSAPI_RET readDeviceInfo(const unsigned char* reply, unsigned long length, unsigned int flags,
                          _COSAPI_DevInfo* info) {
    const unsigned long needed = neededLength(flags);
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Flags that need no reply bytes give 0 here, so a null reply passes.
    if (length < needed || (needed > 0 && reply == nullptr)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if ((flags & devinfo::COS_VERSION) != 0) {
        // Only two bytes are copied, so the rest of the field is zeroed.
        std::memset(info->pbCOSVersion, 0, sizeof(info->pbCOSVersion));
        std::memcpy(info->pbCOSVersion, reply + kCOSVersionOffset, kCOSVersionLength);
    }
    if ((flags & devinfo::SERIAL_NUMBER) != 0) {
        std::memcpy(info->pbSerialNumber, reply + kSerialOffset, kSerialLength);
    }
    if ((flags & devinfo::FP_INDEX_END) != 0) {
        info->dwFPIndexEnd = kFPIndexEnd;
    }
    if ((flags & devinfo::FP_START_INDEX) != 0) {
        info->dwFPStartIndex = kFPStartIndex;
    }
    // Either flag fills both counts.
    if ((flags & (devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT)) != 0) {
        info->dwMaxEnrollCount = kMaxEnrollCount;
        info->dwMinEnrollCount = kMinEnrollCount;
    }
    return cosret::OK;
}

}  // namespace skf_key_info
