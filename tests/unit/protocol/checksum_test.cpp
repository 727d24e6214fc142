#include <gtest/gtest.h>

#include <string>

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

TEST(Sum16, WrapsModulo65536) {
    const unsigned char small[] = {0x01, 0x00, 0x03, 0xFB};
    EXPECT_EQ(protocol::sum16(small, sizeof(small)), 0x00FF);
    const std::string many(300, '\xFF');
    EXPECT_EQ(protocol::sum16(Text(many), many.size()), (300 * 0xFF) & 0xFFFF);
}

}  // namespace
