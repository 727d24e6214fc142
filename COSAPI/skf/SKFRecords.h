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

// The 80-byte application record that creates an application. The 32-bit and the last
// 16-bit field go out big-endian; `hostBytes` goes out as it lies in memory.
struct Struct_cosAPPLICATIONINFO {
    unsigned char text1[48];     // bytes 0-47
    uint32_t value1;             // bytes 48-51
    unsigned char text2[16];     // bytes 52-67
    uint32_t value2;             // bytes 68-71
    uint32_t value3;             // bytes 72-75
    unsigned char hostBytes[2];  // bytes 76-77
    uint16_t value16;            // bytes 78-79
};

// What opening an application answers: 10 bytes, multi-byte fields big-endian.
struct _COSAPI_SKF_AppOpenInfo {
    uint32_t field32;  // bytes 0-3
    uint8_t byte1;     // byte 4
    uint8_t byte2;     // byte 5
    uint16_t word1;    // bytes 6-7
    uint16_t word2;    // bytes 8-9
};

// The attributes of a new file: 44 bytes on the wire, numbers big-endian.
struct _COSAPI_SKF_FileAttr {
    unsigned char fileName[32];
    uint32_t fileSize;
    uint32_t readRights;
    uint32_t writeRights;
};

// What describing a file answers: three big-endian 32-bit values.
struct _COSAPI_SKF_FileInfo {
    uint32_t values[3];
};

namespace skf {
constexpr unsigned long kDevInfoLength = 234;
constexpr unsigned long kPinInfoLength = 3;
constexpr unsigned long kAppInfoLength = 80;
constexpr unsigned long kAppOpenInfoLength = 10;
constexpr unsigned long kFileAttrLength = 44;
constexpr unsigned long kFileInfoLength = 12;
}  // namespace skf

static_assert(offsetof(_COSAPI_SKF_DevInfo, serialNumber) == 164, "device information layout");
static_assert(offsetof(_COSAPI_SKF_DevInfo, longWords) == 200, "device information layout");
static_assert(offsetof(_COSAPI_SKF_DevInfo, lastWord) == 232, "device information layout");

// What describing a container answers: 11 bytes, the 32-bit values big-endian on the
// wire. Packed, so copy a 32-bit field before taking its address.
#pragma pack(push, 1)
struct _COSAPI_SKF_ContainerInfo {
    uint8_t field1;   // byte 0
    uint32_t field2;  // bytes 1-4
    uint32_t field3;  // bytes 5-8
    uint8_t field4;   // byte 9
    uint8_t field5;   // byte 10
};
#pragma pack(pop)

namespace skf {
constexpr unsigned long kContainerInfoLength = 11;
}  // namespace skf

static_assert(sizeof(_COSAPI_SKF_ContainerInfo) == 11, "container information layout");

// An RSA key pair handed to the caller whole: 1,164 bytes. The two 32-bit fields are in
// host byte order; the numbers stand at the start of their fields in the key's byte
// order (modulus and private exponent bits / 8 bytes, the five others bits / 16), and
// the public exponent is the key's 4 bytes as they came.
struct _COSAPI_SKF_RSAPRIVATEKEYBLOB {
    uint32_t algorithmId;
    uint32_t bitLength;
    unsigned char modulus[256];
    unsigned char publicExponent[4];
    unsigned char privateExponent[256];
    unsigned char prime1[128];
    unsigned char prime2[128];
    unsigned char prime1Exponent[128];
    unsigned char prime2Exponent[128];
    unsigned char coefficient[128];
};

static_assert(sizeof(_COSAPI_SKF_RSAPRIVATEKEYBLOB) == 1164, "RSA private key layout");
static_assert(offsetof(_COSAPI_SKF_RSAPRIVATEKEYBLOB, prime1) == 524, "RSA private key layout");

#endif
