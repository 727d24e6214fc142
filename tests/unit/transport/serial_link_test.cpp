// The buffers of the serial link's steps, which every serial transport uses.
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/protocol/CmdProtocal_SPIKey.h"
#include "COSAPI/protocol/SerialLink.h"
#include "tests/support/FreedBlocks.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

// The frame of a write, what the line hands back on it and the bytes of a reply may be
// keys, PINs or deciphered results: none is left in memory that the link frees.
TEST(SerialLinkBuffers, AreWipedBeforeTheyAreFreed) {
    const devicetest::Bytes secret = devicetest::pattern(24, 0x5E);
    devicetest::PassingLine line(secret);
    ASSERT_NE(line.device(), nullptr);
    const _cosDeviceContext ctx{};
    CmdProtocal_SPIKey framing;
    ProtocalParam_SPIKey param;
    CmdSet_UKeyEx command;
    command.compose(0x80, 0xCA, 0x00, 0x00);
    {
        testsupport::FreedBlockWatch watch(secret);
        ASSERT_EQ(serial::writeFrame(&framing, line.device(), &ctx, nullptr, &param, &command,
                                     secret.data(), secret.size()),
                  cosret::OK);
        EXPECT_EQ(watch.holding(), 0u);
    }
    auto reader = std::make_unique<serial::Reader>();
    CmdSet_UKeyEx reply;
    ASSERT_EQ(reader->open(&framing, &reply, line.device(), &ctx), cosret::OK);
    unsigned long got = 0;
    ASSERT_EQ(reader->read(0, secret.size(), &got), cosret::OK);
    ASSERT_EQ(devicetest::Bytes(reader->data(), reader->data() + got), secret);
    testsupport::FreedBlockWatch watch(secret);
    reader.reset();
    EXPECT_EQ(watch.holding(), 0u);
}

}  // namespace
