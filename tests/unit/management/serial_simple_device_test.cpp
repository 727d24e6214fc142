/*
 * Drives DevAPI_SerialSimple over an emulated serial line and checks how the caller's length
 * becomes the number of bytes asked for and reported back. The fixture installs a firmware handler
 * that gives the same eight-byte answer to any block, so differences in a result come from the
 * length and pointers passed in. The tests then look at both ends: the return code and length the
 * caller sees, and the writes and reads the line recorded.
 */
#include <gtest/gtest.h>

#include "COSAPI/management/DevAPI_SerialSimple.h"
#include "emulator/serial/SerialPassThroughFirmware.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using serialtest::Bytes;

// A device that answers every block with eight bytes of its own.
class SerialSimpleDevice : public serialtest::SerialTest<emu::SerialPassThroughFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([](const Bytes&) { return std::optional<Bytes>(answer()); });
    }
    static Bytes answer() { return Bytes{1, 2, 3, 4, 5, 6, 7, 8}; }

    // Declared before api because api is built with its address and must not outlive it.
    BaseAPIEx_SerialSimple transport;
    DevAPI_SerialSimple api{&transport};
    const Bytes command{0xC0, 0xC1, 0xC2};
};

TEST_F(SerialSimpleDevice, ExtendedFormAsksForExactlyTheCallersLength) {
    Bytes reply(16);
    unsigned long length = 4;
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_BINSTREAM, command.data(),
                                command.size(), reply.data(), &length),
              cosret::OK);
    EXPECT_EQ(line->writes().back(), command);
    EXPECT_EQ(line->reads().back(), 4u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{1, 2, 3, 4}));

    // Clearing the log keeps back() from showing the first exchange. Here 16 bytes are requested
    // but the device has 8, so length shrinks from 16 to 8.
    line->clear();
    length = 16;
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_BINSTREAM, command.data(),
                                command.size(), reply.data(), &length),
              cosret::OK);
    EXPECT_EQ(line->reads().back(), 16u);
    EXPECT_EQ(length, 8u);
}

TEST_F(SerialSimpleDevice, ALengthBeyondTheReplyBufferIsCutToIt) {
    // 200000 exceeds the 102400-byte reply buffer, so the read is cut to 102400. The null reply
    // pointer still lets the call succeed and report 8.
    unsigned long length = 200000;
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_BINSTREAM, command.data(),
                                command.size(), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(line->reads().back(), 102400u);
    EXPECT_EQ(length, 8u);
}

TEST_F(SerialSimpleDevice, PlainFormReadsWhatTheBufferHolds) {
    unsigned long length = 0;
    ASSERT_EQ(api.sendCommand(device(), &ctx, command.data(), command.size(), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(line->reads().back(), 102400u);
    // One byte short of the eight-byte answer: the call fails and length stays at 7 instead of
    // reporting the size needed.
    Bytes reply(7);
    length = reply.size();
    EXPECT_EQ(
        api.sendCommand(device(), &ctx, command.data(), command.size(), reply.data(), &length),
        cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 7u);
}

TEST_F(SerialSimpleDevice, RefusalsSendNothing) {
    unsigned long length = 8;
    // An arbitrary pattern, so that a refused call writing to the mask would show.
    unsigned int mask = 0x55;
    _COSAPI_DevInfo info{};
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_SMODULEBIN, command.data(),
                                command.size(), nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(
        api.sendCommandEx(device(), &ctx, CMDSET_TYPE_BINSTREAM, nullptr, 0, nullptr, &length),
        cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device(), &ctx, command.data(), command.size(), nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.getSupportedDevInfo(&mask), cosret::NOT_SUPPORTED);
    EXPECT_EQ(mask, 0x55u);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    // Covers the calls above, including the initdevice that succeeds, so it must stay after them.
    EXPECT_EQ(writes(), 0u);

    DevAPI_SerialSimple orphan(nullptr);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.sendCommand(device(), &ctx, command.data(), command.size(), nullptr, &length),
              cosret::BASEAPI_INVALID);
}

}  // namespace
