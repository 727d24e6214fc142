// The buffers of the serial link's steps, which every serial transport uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "COSAPI/protocol/CmdProtocal_SPIKey.h"
#include "COSAPI/protocol/SerialLink.h"
#include "emulator/devices/UserDevice.h"
#include "tests/support/FreedBlocks.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

// A line that keeps nothing of what passes it: a write comes back in the room the write
// offers, a read gets the bytes of `answer`.
class PassingLine : public emu::UserDevice {
  public:
    explicit PassingLine(const devicetest::Bytes& answer)
        : UserDevice(0x7E5C, "passing-line"), m_answer(answer) {}

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override {
        if (in == nullptr || inLength == nullptr) {
            return devio::OK;
        }
        const bool write = control->direction == devdir::WRITE;
        *inLength = std::min(*inLength, write ? outLength : m_answer.size());
        std::copy_n(write ? out : m_answer.data(), *inLength, in);
        return devio::OK;
    }

  private:
    const devicetest::Bytes& m_answer;
};

// The frame of a write, what the line hands back on it and the bytes of a reply may be
// keys, PINs or deciphered results: none is left in memory that the link frees.
TEST(SerialLinkBuffers, AreWipedBeforeTheyAreFreed) {
    const devicetest::Bytes secret = devicetest::pattern(24, 0x5E);
    PassingLine line(secret);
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
