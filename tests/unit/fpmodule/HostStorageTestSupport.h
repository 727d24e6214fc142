/*
 * Lets tests read, take apart, decrypt and rebuild stored files as byte vectors, and fill them
 * with repeatable data.
 */
#ifndef TESTS_UNIT_FPMODULE_HOSTSTORAGETESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_HOSTSTORAGETESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/service/service_test_files.h"

namespace storagetest {

using Bytes = std::vector<uint8_t>;
using svctest::TempDir;

inline Bytes fileBytes(const std::string& path) {
    const std::string text = svctest::readWhole(path);
    return Bytes(text.begin(), text.end());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    svctest::writeText(path, std::string(bytes.begin(), bytes.end()));
}

// Lowest byte first: the bytes 34 12 read with width 2 give 0x1234. The width must not exceed 8,
// and reading past the end throws from at().
inline uint64_t le(const Bytes& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(bytes.at(at + i)) << (8 * i);
    }
    return value;
}

// SM4-CBC with PKCS#7 padding; an empty result when the cipher refuses.
inline Bytes sm4(const unsigned char* key, const unsigned char* iv, const Bytes& in, bool encrypt) {
    // Padding adds up to a whole block, so 16 bytes of input encrypt to 32.
    Bytes out(in.size() + 16);
    size_t length = 0;
    if (CommUtil_sm4_cbc(key, iv, in.data(), in.size(), out.data(), &length, 1, encrypt ? 1 : 0) !=
        0) {
        return {};
    }
    out.resize(length);
    return out;
}

inline Bytes storedPattern(size_t length, unsigned seed = 1) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // The first term repeats every 256 bytes, and the division breaks that cycle: with seed 1,
        // index 0 gives 7 and index 256 gives 8.
        bytes[i] = static_cast<uint8_t>(i * 31 + seed * 7 + i / 251);
    }
    return bytes;
}

}  // namespace storagetest

#endif
