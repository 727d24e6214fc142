/*
 * Checks how a disk transport packs a command set into a record and how it reads an answer back.
 * Writes go through sendOutput and reads through sendInput, and the tests inspect the host calls
 * that the emulated link recorded. The fixture's param is shared by the calls within a test, and
 * its m_length sets how much a read asks for.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_WQZ.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

class SimpleDiskTest : public devicetest::FrameDeviceTest {
  protected:
    COSAPI_RET write(unsigned char command, const Bytes& first, const Bytes& second) {
        CmdSet_WQZ set;
        set.compose(command, first.empty() ? nullptr : first.data(), first.size(),
                    second.empty() ? nullptr : second.data(), second.size());
        return transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &set);
    }

    BaseAPIEx_SimpleDisk transport;
    ProtocalParam_SimpleDisk param;
};

TEST_F(SimpleDiskTest, RecordsCarryTheCommandInTheCdb) {
    struct Case {
        unsigned char command;
        Bytes first;
        Bytes second;
        COSAPI_RET expected;
        const char* record;
    };
    // The first byte counts the command part that follows it: 02 covers FC and C3. With second
    // data present, the first data is zero-filled to 14 bytes, giving 0x10 for FC, the command and
    // those 14, and the second data comes after. Fifteen bytes of first data do not fit and are
    // refused.
    const Case cases[] = {
        {0xC3, {}, {}, cosret::OK, "02FCC3"},
        {0xC5, hex("01020304"), hex("05060708"), cosret::OK,
         "10FCC501020304 00000000000000000000 05060708"},
        {0xC6, pattern(14), {}, cosret::OK, nullptr},
        {0xC6, pattern(15), {}, cosret::DATA_LEN_ERROR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first.size()));
        link->clear();
        ASSERT_EQ(write(c.command, c.first, c.second), c.expected);
        const std::vector<emu::HostCall> calls = link->calls();
        if (c.expected != cosret::OK) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].control.direction, devdir::WRITE);
        if (c.record != nullptr) {
            EXPECT_EQ(ToHex(calls[0].out), ToHex(hex(c.record)));
        } else {
            // One count byte, FC, the command and 14 data bytes.
            EXPECT_EQ(calls[0].out.size(), 17u);
        }
    }
}

TEST_F(SimpleDiskTest, AReadTakesTheLengthAskedForIntoTheSameSet) {
    const Bytes answer = pattern(40);
    answerWith(answer);
    // Shorter than the 40 bytes on offer, so the test shows that the requested length bounds both
    // the link's capacity and the reply.
    param.m_length = 32;
    CmdSet_WQZ set;
    set.compose(0xC1, nullptr, 0, nullptr, 0);
    // The same set supplies the command and receives the answer, so its reply room is prepared
    // after composing.
    set.resetInData();
    ASSERT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &set), cosret::OK);
    EXPECT_EQ(ToHex(replyData(set)), ToHex(Bytes(answer.begin(), answer.begin() + 32)));
    const std::vector<emu::HostCall> calls = link->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].control.direction, devdir::BULK_READ);
    EXPECT_EQ(ToHex(calls[0].out), ToHex(hex("02FCC1")));
    EXPECT_EQ(calls[0].capacity, 32u);
}

TEST_F(SimpleDiskTest, RefusalsSendNothing) {
    CmdSet_WQZ set;
    set.compose(0xC1, nullptr, 0, nullptr, 0);
    CmdSet_Merrow other;
    // A combined write and read is not available here, even with valid arguments.
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &set, &set),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &other),
              cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, nullptr, &set),
              cosret::ARGUMENTBAD);
    // Changed last because the calls above share param, and their refusals must not come from the
    // length.
    param.m_length = 102401;
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &set),
              cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
}

}  // namespace
