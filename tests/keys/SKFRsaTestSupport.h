#ifndef TESTS_KEYS_SKFRSATESTSUPPORT_H
#define TESTS_KEYS_SKFRSATESTSUPPORT_H

#include "tests/keys/SKFTestSupport.h"

// What the RSA command tests share: numbers as the key reads them and the commands'
// expected bytes.
namespace skfrsa {

using skftest::Bytes;

using skftest::be16;
using skftest::be32;
using skftest::kApp;
using skftest::kCon;
using skftest::kHandles;

// Class 0x80: header, the zero byte, Lc, data, then any Le bytes.
inline Bytes rsaCommand(uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data,
                        const Bytes& le = {}) {
    return skftest::concat({{0x80, ins, p1, p2, 0x00}, be16(data.size()), data, le});
}

}  // namespace skfrsa

#endif
