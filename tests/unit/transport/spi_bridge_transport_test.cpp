/*
 * Drives the USB mock SPI transport against a small model of the bridge and checks the exact
 * frames written, the answers read back and the return codes. The model's last written bytes are
 * the state that links a write to a later read. A command and its answer travel separately: send()
 * puts a frame on the link, the model's answer queues there, and receive() takes it off. Refusal
 * tests also check that the link saw no call.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"
#include "emulator/devices/FrameFirmware.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

constexpr unsigned char kWrite = 0xA1;
constexpr unsigned char kBridgeRead = 0xA2;
constexpr unsigned char kSelect = 0xA3;
constexpr unsigned char kRefused = 0x02;

// The bridge: A1 writes data to the sensor, A2 reads the expected number of bytes back
// (what was last written, over and over), A3 is a bare command. Each answer is a status
// byte and its data; a command the bridge cannot read gets status 02.
class SpiBridge {
  public:
    std::optional<Bytes> operator()(const Bytes& frame) {
        if (frame.empty()) {
            return Bytes{kRefused};
        }
        // The length is two bytes, high byte first: A2 00 10 asks for 16 bytes. A frame too short
        // to hold it counts as length 0, so the bare A3 passes through here without reading past
        // its end.
        const size_t length = frame.size() >= 3 ? static_cast<size_t>(frame[1] << 8 | frame[2]) : 0;
        // The frame must be exactly its three-byte head plus the stated length; a cut or padded
        // write falls through to status 02 and leaves the stored data as it was.
        if (frame[0] == kWrite && frame.size() == 3 + length) {
            m_written.assign(frame.begin() + 3, frame.end());
            return Bytes{0x00};
        }
        if (frame[0] == kBridgeRead && frame.size() == 3) {
            Bytes answer{0x00};
            for (size_t i = 0; i < length; ++i) {
                // Zeros stand in until something has been written, which also keeps the modulo
                // from dividing by zero.
                answer.push_back(m_written.empty() ? 0 : m_written[i % m_written.size()]);
            }
            return answer;
        }
        if (frame[0] == kSelect && frame.size() == 1) {
            return Bytes{0x00};
        }
        return Bytes{kRefused};
    }

  private:
    Bytes m_written;
};

class SpiBridgeTest : public devicetest::DeviceTest<emu::FrameFirmware> {
  protected:
    SpiBridgeTest() : DeviceTest(emu::FrameFirmware(SpiBridge())) {}

    // Sends the command half alone; the bridge's answer stays queued on the link until receive()
    // fetches it.
    COSAPI_RET send(const CmdSet_Simplest& command) {
        return transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &command);
    }
    // Reads one queued answer. m_inDataLen of the reply is its room on the way in and the data
    // count on the way out, so it must be set or reset before a call that expects data.
    COSAPI_RET receive(CmdSet_Simplest& reply) {
        return transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &reply);
    }

    BaseAPIEx_USBMockSPI transport;
    ProtocalParam_USBMockSPI param;
};

TEST_F(SpiBridgeTest, EachFormGoesOutAsTheBridgeReadsIt) {
    const Bytes data = hex("112233");
    CmdSet_Simplest write;
    ASSERT_EQ(write.compose(kWrite, data.data(), data.size()), cosret::OK);
    CmdSet_Simplest read;
    ASSERT_EQ(read.compose(kBridgeRead, 16ul), cosret::OK);
    CmdSet_Simplest bare;
    ASSERT_EQ(bare.compose(kSelect), cosret::OK);
    ASSERT_EQ(send(write), cosret::OK);
    ASSERT_EQ(send(read), cosret::OK);
    ASSERT_EQ(send(bare), cosret::OK);
    const std::vector<Bytes> expected = {hex("A1 0003 112233"), hex("A2 0010"), hex("A3")};
    EXPECT_EQ(firmware.frames(), expected);
    // The capacity offered to the link is the same 102400 for a six-byte write and a one-byte
    // command.
    for (const emu::HostCall& call : callsIn(*link, devdir::WRITE)) {
        EXPECT_EQ(call.capacity, 102400u);
    }
    // Every command was read as meant: three answers of status 0 wait.
    EXPECT_EQ(link->queued(), 3u);
}

TEST_F(SpiBridgeTest, AnswersGiveTheStatusAndTheirData) {
    const Bytes data = hex("C0FFEE");
    CmdSet_Simplest write;
    write.compose(kWrite, data.data(), data.size());
    CmdSet_Simplest read;
    read.compose(kBridgeRead, 16ul);
    CmdSet_Simplest reply;
    reply.resetInData();
    ASSERT_EQ(send(write), cosret::OK);
    ASSERT_EQ(receive(reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x00);
    // An answer of the status byte alone carries no data.
    EXPECT_EQ(reply.m_inDataLen, 0u);
    ASSERT_EQ(send(read), cosret::OK);
    // The status-only answer left m_inDataLen at 0; without this reset the next answer would find
    // no room.
    reply.resetInData();
    ASSERT_EQ(receive(reply), cosret::OK);
    // Sixteen bytes of a three-byte pattern are five full rounds and its first byte.
    EXPECT_EQ(replyData(reply), hex("C0FFEE C0FFEE C0FFEE C0FFEE C0FFEE C0"));
    const std::vector<emu::HostCall> reads = callsIn(*link, devdir::BULK_READ);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_TRUE(reads[0].out.empty());
    EXPECT_EQ(reads[0].capacity, 102400u);
}

TEST_F(SpiBridgeTest, AnswersTheSetCannotTakeAreRefused) {
    CmdSet_Simplest reply;
    reply.resetInData();
    // An answer without even a status byte is invalid, unlike one that has a status and no data.
    link->queue(Bytes{});
    EXPECT_EQ(receive(reply), cosret::RECEIVE_DATA_INVALID);
    // A refusal by the bridge is still a good transfer: the call returns OK and the caller has to
    // look at m_status.
    link->queue(hex("02"));
    ASSERT_EQ(receive(reply), cosret::OK);
    EXPECT_EQ(reply.m_status, kRefused);
    link->queue(hex("00 0102030405"));
    // Room for four bytes against the five behind the status.
    reply.m_inDataLen = 4;
    EXPECT_EQ(receive(reply), cosret::BUFFER_TOO_SMALL);
    // The answer that did not fit was taken off the link all the same, so nothing is left to retry
    // with a larger buffer.
    EXPECT_EQ(receive(reply), cosret::DEV_TIMEOUT);
}

TEST_F(SpiBridgeTest, LengthsBeyondTwoBytesAndMissingDataAreRefused) {
    // 0x10000 is one more than the two length bytes can hold; cut to 16 bits it would go out as
    // length 0.
    const Bytes big(0x10000, 0x33);
    CmdSet_Simplest write;
    write.compose(kWrite, big.data(), big.size());
    EXPECT_EQ(send(write), cosret::ARGUMENTBAD);
    CmdSet_Simplest read;
    read.compose(kBridgeRead, 0x10000ul);
    EXPECT_EQ(send(read), cosret::ARGUMENTBAD);
    CmdSet_Simplest missing;
    missing.compose(kWrite, nullptr, 0);
    // Sets a length by hand with no data behind it, a state in which framing would have to copy
    // from null.
    missing.m_length = 4;
    EXPECT_EQ(send(missing), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
    // 0xFFFF is the largest length that fits, so it must still go out.
    read.compose(kBridgeRead, 0xFFFFul);
    EXPECT_EQ(send(read), cosret::OK);
}

TEST_F(SpiBridgeTest, TheBridgeIsDrivenInHalvesOnly) {
    CmdSet_Simplest command;
    command.compose(kSelect);
    CmdSet_Simplest reply;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::NOT_SUPPORTED);
    EXPECT_TRUE(link->calls().empty());
    // A set of another kind gets its own code, apart from the one for a null command below.
    CmdSet_BinStream other;
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &other),
              cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, nullptr),
              cosret::ARGUMENTBAD);
}

}  // namespace
