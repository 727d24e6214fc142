#ifndef COSAPI_SKF_SKFRECORDS_H
#define COSAPI_SKF_SKFRECORDS_H

#include <cstddef>
#include <cstdint>

// Records that the smart-key replies fill. Multi-byte fields hold the key's bytes as
// they came (least significant byte first); the library reads none of them but the
// serial number and the COS version, so the other fields are named by position.

// The 234-byte device information reply.
struct _COSAPI_SKF_DevInfo {
    uint16_t leadWords[2];           // bytes 0-3
    unsigned char text[160];         // bytes 4-163
    unsigned char serialNumber[32];  // bytes 164-195
    uint16_t midWord;                // bytes 196-197
    unsigned char cosVersion[2];     // bytes 198-199
    uint32_t longWords[6];           // bytes 200-223
    uint16_t tailWords[3];           // bytes 224-229
    unsigned char tailBytes[2];      // bytes 230-231
    uint16_t lastWord;               // bytes 232-233
};

// The 3-byte PIN information reply.
struct _COSAPI_SKF_PinInfo {
    uint16_t field16;  // bytes 0-1
    uint8_t field8;    // byte 2
};

namespace skf {
constexpr unsigned long kDevInfoLength = 234;
constexpr unsigned long kPinInfoLength = 3;
}  // namespace skf

static_assert(offsetof(_COSAPI_SKF_DevInfo, serialNumber) == 164, "device information layout");
static_assert(offsetof(_COSAPI_SKF_DevInfo, longWords) == 200, "device information layout");
static_assert(offsetof(_COSAPI_SKF_DevInfo, lastWord) == 232, "device information layout");

#endif
