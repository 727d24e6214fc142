#ifndef TESTS_KEYS_SKFRSATESTSUPPORT_H
#define TESTS_KEYS_SKFRSATESTSUPPORT_H

#include "tests/keys/SKFTestSupport.h"

// What the RSA command tests share: numbers as the key reads them and the commands'
// expected bytes.
namespace skfrsa {

using skftest::Bytes;

constexpr unsigned short kApp = 0x1234;
constexpr unsigned short kCon = 0x5678;
inline const Bytes kHandles{0x12, 0x34, 0x56, 0x78};

inline Bytes be16(unsigned long value) {
    return {static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)};
}

inline Bytes be32(unsigned long value) {
    return skftest::concat({be16(value >> 16), be16(value)});
}

// Class 0x80: header, the zero byte, Lc, data, then any Le bytes.
inline Bytes rsaCommand(uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data,
                        const Bytes& le = {}) {
    return skftest::concat({{0x80, ins, p1, p2, 0x00}, be16(data.size()), data, le});
}

}  // namespace skfrsa

#endif
