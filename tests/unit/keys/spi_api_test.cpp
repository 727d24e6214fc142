/*
 * Checks the SPI bridge calls against an emulated bridge, looking at the command bytes sent, the
 * reads made and how the answers are decoded. A test sets `answer`, calls `spi`, and then inspects
 * the frames the firmware kept and the calls the link recorded. The first byte of an answer is a
 * status and the rest is data. Line switches get no answer, so the code must not try to read one.
 */
#include <gtest/gtest.h>

#include "COSAPI/devices/SPIAPI_WBFFPModule.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;

// A bridge that answers each transfer command with `answer` and stays silent on the
// line switches, which it does not answer.
class SensorBridgeTest : public devicetest::DeviceTest<emu::FrameFirmware> {
  protected:
    SensorBridgeTest()
        : DeviceTest(emu::FrameFirmware([this](const Bytes& frame) -> std::optional<Bytes> {
              // The high nibble 9 covers the switch commands 91 to 94. The empty check comes first
              // because it guards `frame[0]`.
              if (frame.empty() || (frame[0] & 0xF0) == 0x90) {
                  return std::nullopt;
              }
              // Read afresh for every frame, so a test can change the answer between two calls.
              return answer;
          })) {}

    // Counts attempted bulk reads, which reveals a needless read even when no data came back.
    size_t reads() const { return callsIn(*link, devdir::BULK_READ).size(); }

    Bytes answer = hex("00");
    // Declared before `spi`, which holds its address, so it is built first and destroyed last.
    BaseAPIEx_USBMockSPI transport;
    SPIAPI_WBFFPModule spi{&transport};
};

TEST_F(SensorBridgeTest, LineSwitchesAreWrittenAlone) {
    EXPECT_EQ(spi.sensorSetReset(device(), &ctx, 0), cosret::OK);
    // Any nonzero value counts as on: 5 sends 92, while 0 sends 91.
    EXPECT_EQ(spi.sensorSetReset(device(), &ctx, 5), cosret::OK);
    EXPECT_EQ(spi.setCS(device(), &ctx, 0), cosret::OK);
    EXPECT_EQ(spi.setCS(device(), &ctx, 1), cosret::OK);
    EXPECT_EQ(firmware.frames(), (std::vector<Bytes>{hex("91"), hex("92"), hex("93"), hex("94")}));
    EXPECT_EQ(reads(), 0u);
}

TEST_F(SensorBridgeTest, TransfersWriteTheirCommandAndReadTheAnswer) {
    const Bytes data = hex("112233");
    ASSERT_EQ(spi.spiWrite(device(), &ctx, data.data(), data.size()), cosret::OK);
    answer = hex("00 0A0B");
    // 300 is 0x012C, so both bytes of the length field in the read command are nonzero and a
    // swapped order would show.
    unsigned long length = 300;
    Bytes in(300);
    ASSERT_EQ(spi.spiRead(device(), &ctx, in.data(), &length), cosret::OK);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 2), hex("0A0B"));
    answer = hex("00 01");
    unsigned char level = 9;
    ASSERT_EQ(spi.getIntLevel(device(), &ctx, &level), cosret::OK);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(firmware.frames(),
              (std::vector<Bytes>{hex("A1 0003 112233"), hex("A2 012C"), hex("A3 0001")}));
    EXPECT_EQ(reads(), 3u);
    // Nothing may stay queued, or the next exchange would take an old answer for its own.
    EXPECT_EQ(link->queued(), 0u);
}

TEST_F(SensorBridgeTest, AnswerStatusesAreMapped) {
    const std::pair<const char*, COSAPI_RET> cases[] = {{"00", cosret::OK},
                                                        {"01", cosret::DEV_RUN_COMMAND_FAIL},
                                                        {"02", cosret::DEV_TIMEOUT},
                                                        {"07", cosret::UNKOWN},
                                                        {"FF 00", cosret::UNKOWN}};
    const Bytes data = hex("55");
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        answer = hex(status);
        EXPECT_EQ(spi.spiWrite(device(), &ctx, data.data(), 1), expected);
    }
    // Data behind a failing status must not reach the caller: the EE fill and the length of 2 both
    // survive.
    answer = hex("02 0102");
    unsigned long length = 2;
    Bytes in(2, 0xEE);
    EXPECT_EQ(spi.spiRead(device(), &ctx, in.data(), &length), cosret::DEV_TIMEOUT);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(in, hex("EEEE"));
}

TEST_F(SensorBridgeTest, ReadsFollowTheSizeRule) {
    answer = hex("00 0102030405");
    unsigned long length = 16;
    // A null buffer asks for the size only. Six answer bytes less the status give 5.
    ASSERT_EQ(spi.spiRead(device(), &ctx, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 5u);
    Bytes in(4);
    length = 4;
    // Five data bytes don't fit in four, so the call fails and leaves the caller's length at 4.
    EXPECT_EQ(spi.spiRead(device(), &ctx, in.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
    // The size query still asked the bridge for the caller's length.
    EXPECT_EQ(firmware.frames(), (std::vector<Bytes>{hex("A2 0010"), hex("A2 0004")}));
    // A status with no data is a successful read of length 0, not an error.
    answer = hex("00");
    length = 4;
    ASSERT_EQ(spi.spiRead(device(), &ctx, in.data(), &length), cosret::OK);
    EXPECT_EQ(length, 0u);
}

TEST_F(SensorBridgeTest, AnInterruptAnswerWithoutItsLevelIsRefused) {
    answer = hex("00");
    unsigned char level = 9;
    EXPECT_EQ(spi.getIntLevel(device(), &ctx, &level), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(level, 9);
}

TEST_F(SensorBridgeTest, BadArgumentsAndAMissingTransportSendNothing) {
    // 0x10000 bytes is one more than the two-byte length field can express.
    const Bytes data(0x10000, 0x33);
    unsigned long length = 4;
    unsigned long tooLong = 0x10000;
    unsigned char level = 0;
    EXPECT_EQ(spi.spiRead(device(), &ctx, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(spi.spiRead(device(), &ctx, nullptr, &tooLong), cosret::ARGUMENTBAD);
    EXPECT_EQ(spi.spiWrite(device(), &ctx, nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(spi.spiWrite(device(), &ctx, data.data(), 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(spi.spiWrite(device(), &ctx, data.data(), data.size()), cosret::ARGUMENTBAD);
    EXPECT_EQ(spi.getIntLevel(device(), &ctx, nullptr), cosret::ARGUMENTBAD);
    SPIAPI_WBFFPModule detached(nullptr);
    EXPECT_EQ(detached.sensorSetReset(device(), &ctx, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.setCS(device(), &ctx, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.spiWrite(device(), &ctx, data.data(), 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.spiRead(device(), &ctx, nullptr, &length), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.getIntLevel(device(), &ctx, &level), cosret::BASEAPI_INVALID);
    // Refusal has to come before any traffic, so not even a read may be recorded.
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(SensorBridgeTest, AFailedWriteReadsNothing) {
    link->failNextCall(devio::COMMUNICATE_FAIL);
    const Bytes data = hex("01");
    // Any error will do here; what matters is that no read follows the failed write.
    EXPECT_NE(spi.spiWrite(device(), &ctx, data.data(), 1), cosret::OK);
    EXPECT_EQ(reads(), 0u);
}

}  // namespace
