/*
 * Checks two CRC-16 variants and a 16-bit byte sum against fixed values. The protocol classes' own
 * CRC functions must give the same results as the shared ones. The Kermit variant is also compared
 * with a slow bitwise calculation over many lengths and start offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COSAPI/protocol/CmdProtocal_SerialFPModule.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/Sum16.h"

namespace {

const unsigned char* Text(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Crc16Kermit, KnownValues) {
    struct Case {
        std::string data;
        uint16_t crc;
    };
    // A single zero byte leaves the zero starting value unchanged, so it gives the same result as
    // empty input.
    const Case cases[] = {
        {"123456789", 0x2189},
        {"", 0x0000},
        {std::string(1, '\xF1'), 0xE606},
        {std::string(1, '\0'), 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protocol::crc16Kermit(Text(c.data), c.data.size()), c.crc) << c.data;
        EXPECT_EQ(CmdProtocal_WBFKey::crc16_calc(Text(c.data), c.data.size()), c.crc);
    }
}

// One bit at a time, straight from the polynomial: the oracle for the fast path.
uint16_t bitwiseKermit(const unsigned char* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end, so the polynomial 0x1021 appears in its reversed form,
            // 0x8408.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
        }
    }
    return crc;
}

TEST(Crc16Kermit, EveryLengthAndAlignmentMatchesTheBitwiseOracle) {
    std::vector<unsigned char> data(300);
    // A fixed seed makes the data the same on each run, so a failing start and length can be
    // reproduced. The unsigned multiplication wraps by definition.
    uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    // Eight consecutive offsets cover each alignment within an eight-byte word, and length 0 is
    // included.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length <= data.size(); ++length) {
            ASSERT_EQ(protocol::crc16Kermit(data.data() + start, length),
                      bitwiseKermit(data.data() + start, length))
                << "start " << start << " length " << length;
        }
    }
}

TEST(Crc16Arc, KnownValues) {
    struct Case {
        std::string data;
        uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0xBB3D},
        {"", 0x0000},
        {"A", 0x30C0},
        {std::string(1, '\x01'), 0xC0C1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protocol::crc16Arc(Text(c.data), c.data.size()), c.crc) << c.data;
        EXPECT_EQ(CmdProtocal_SerialFPModule::crc16_ibm(Text(c.data), c.data.size()), c.crc);
    }
}

TEST(Sum16, WrapsModulo65536) {
    const unsigned char small[] = {0x01, 0x00, 0x03, 0xFB};
    // 1 + 0 + 3 + 251 = 255, so nothing wraps here.
    EXPECT_EQ(protocol::sum16(small, sizeof(small)), 0x00FF);
    const std::string many(300, '\xFF');
    // 300 * 255 = 76500, which wraps to 76500 - 65536 = 10964.
    EXPECT_EQ(protocol::sum16(Text(many), many.size()), (300 * 0xFF) & 0xFFFF);
}

}  // namespace
