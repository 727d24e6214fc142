#ifndef COSAPI_DEVICES_SKFKEYINFOREPLY_H
#define COSAPI_DEVICES_SKFKEYINFOREPLY_H

#include "COSAPI/COSAPI_Records.h"

// The SKF keys' device information: which fields they answer and how the key's
// replies fill them.
namespace skf_key_info {

inline constexpr unsigned int kSupported = devinfo::SERIAL_NUMBER | devinfo::COS_VERSION |
                                           devinfo::FP_INDEX_END | devinfo::FP_START_INDEX |
                                           devinfo::FIRMWARE_VERSION | devinfo::MAX_ENROLL_COUNT |
                                           devinfo::MIN_ENROLL_COUNT;

// Where the reply to 80 04 (the key's SKF device information) holds what is read of it.
inline constexpr unsigned long kSerialOffset = 164;
inline constexpr unsigned long kSerialLength = 32;
inline constexpr unsigned long kCOSVersionOffset = 198;
inline constexpr unsigned long kCOSVersionLength = 2;

// What these keys answer without asking the key.
inline constexpr uint32_t kFPIndexEnd = 10;
inline constexpr uint32_t kFPStartIndex = 0;
inline constexpr uint32_t kMaxEnrollCount = 10;
inline constexpr uint32_t kMinEnrollCount = 8;

// Fills the fields of `flags` but the version text, in the order COS version, serial
// number, index end, start index, enrol counts, from the 80 04 reply of `length` bytes
// or from the values above. A reply too short for a field asked for is
// RECEIVE_DATA_INVALID, and then nothing is written.
COSAPI_RET readDeviceInfo(const unsigned char* reply, unsigned long length, unsigned int flags,
                          _COSAPI_DevInfo* info);

}  // namespace skf_key_info

#endif
