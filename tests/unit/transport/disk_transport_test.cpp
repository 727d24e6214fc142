/*
 * Drives Merrow commands through the disk transports and checks what reaches an emulated disk. A
 * command travels as two calls: a write carrying a command block and a sector, then a bulk read
 * that fetches the answer and is repeated while the disk is not ready. The tests look at the calls
 * the link logged and at the commands the firmware accepted or refused. Those records last through
 * a whole test, so counts add up across sends unless the log is cleared. The idle loop runs by
 * itself against a made-up clock.
 */
#include <gtest/gtest.h>

#include <array>

#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "emulator/devices/DiskFirmware.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;
using devicetest::replyData;
using devicetest::ToHex;

using emu::DiskKey;

// Sixteen bytes each. On the line a byte of hex 10 goes in front with that length, so a write has
// 17 bytes ahead of its sector and a read sends the 17 alone.
const char* const kWriteCdb = "3B020500000000000000000000014F00";
const char* const kReadCdb = "3C010500000000000000000000014F00";

// A disk whose controller holds `key` (none: plain sectors) and answers each command
// with its command byte, status 0 and the data reversed.
class DiskTest : public devicetest::DeviceTest<emu::DiskFirmware> {
  protected:
    // Reversed data tells an answer from the written sector read back: 01020304 must return as
    // 04030201.
    explicit DiskTest(std::optional<DiskKey> key = std::nullopt)
        : DeviceTest(emu::DiskFirmware(
              [](const emu::DiskCommand& c) {
                  return emu::DiskAnswer{c.command, 0x00, Bytes(c.data.rbegin(), c.data.rend())};
              },
              key)) {}

    // Hands back the transport's own code, so a test can expect a failure as well as an answer.
    // The reply is reset before the send because some tests pass the same set to several calls.
    template <class Transport, class Param>
    COSAPI_RET merrow(Transport& transport, Param& param, const CmdCryptParam* crypt,
                      CmdSet_Merrow& reply, const CmdControlParam* control = nullptr) {
        const Bytes data = hex("01020304");
        CmdSet_Merrow command;
        command.compose(0x51, data.data(), data.size());
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, crypt, control, &param, &command, &reply);
    }
};

class SafeDiskKeyTest : public DiskTest {
  protected:
    SafeDiskKeyTest() : DiskTest(emu::diskKey(disk_family::kSafeDiskChannelKey)) {}
};

TEST_F(DiskTest, ACommandWritesASectorThenReadsOne) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    // A length no sector has: the command must still read 512 bytes, and the record must still say
    // 7 afterwards.
    param.m_length = 7;
    CmdSet_Merrow reply;
    ASSERT_EQ(merrow(transport, param, nullptr, reply), cosret::OK);
    EXPECT_EQ(reply.m_cmd, 0x51);
    EXPECT_EQ(ToHex(replyData(reply)), "04030201");
    const std::vector<emu::HostCall> calls = link->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].control.direction, devdir::WRITE);
    // The length byte, the 16-byte command block and one sector: 1 + 16 + 512.
    ASSERT_EQ(calls[0].out.size(), 529u);
    EXPECT_EQ(ToHex(Bytes(calls[0].out.begin(), calls[0].out.begin() + 17)),
              ToHex(hex(std::string("10") + kWriteCdb)));
    EXPECT_EQ(calls[1].control.direction, devdir::BULK_READ);
    EXPECT_EQ(ToHex(calls[1].out), ToHex(hex(std::string("10") + kReadCdb)));
    EXPECT_EQ(calls[1].capacity, 512u);
    // The caller's record is left as it was.
    EXPECT_EQ(param.m_length, 7u);
    EXPECT_EQ(param.m_cdb, nullptr);
    EXPECT_EQ(firmware.refusedSectors(), 0u);
}

TEST_F(DiskTest, NotReadyAnswersAreReadAgain) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    // Two not-ready answers and the real one make three reads, and the reply holds only the third.
    firmware.answerBusy(2);
    CmdSet_Merrow reply;
    ASSERT_EQ(merrow(transport, param, nullptr, reply), cosret::OK);
    EXPECT_EQ(callsIn(*link, devdir::BULK_READ).size(), 3u);
    EXPECT_EQ(ToHex(replyData(reply)), "04030201");
}

TEST_F(DiskTest, ASingleReadHandsNotReadyBack) {
    BaseAPIEx_Vexo transport;
    ProtocalParam_Vexo param;
    firmware.answerBusy(1);
    CmdControlParam once;
    once.m_repeatWhileIdle = false;
    CmdSet_Merrow reply;
    EXPECT_EQ(merrow(transport, param, nullptr, reply, &once), cosret::DEV_RETURN_IDLE);
    EXPECT_EQ(callsIn(*link, devdir::BULK_READ).size(), 1u);
}

TEST_F(DiskTest, RawModeTakesTheNotReadySectorAsTheReply) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    // In raw mode a not-ready sector is data like any other: three are waiting, yet the first ends
    // the call with OK. A raw caller has to recognise such a sector itself.
    param.m_raw = 1;
    param.m_cdb = protocol::kDiskTunnelRead;
    param.m_cdbLength = 16;
    param.m_length = 512;
    firmware.answerBusy(3);
    CmdSet_Merrow reply;
    reply.resetInData();
    ASSERT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &reply), cosret::OK);
    EXPECT_EQ(callsIn(*link, devdir::BULK_READ).size(), 1u);
    EXPECT_EQ(ToHex(replyData(reply)), ToHex(emu::diskBusySector()));
}

TEST(DiskIdleLoop, GivesUpAtTheFirstPassPastTheLimit) {
    uint64_t now = 1000;
    int passes = 0;
    auto busy = [&]() {
        ++passes;
        now += 4000;
        return cosret::DEV_RETURN_IDLE;
    };
    auto clock = [&]() { return now; };
    EXPECT_EQ(protocol::repeatWhileIdle(nullptr, busy, protocol::kDiskIdleLimitMs, clock),
              cosret::DEV_TIMEOUT);
    // Passes start at 0, 4,000, 8,000 and 12,000 ms; the one due at 16,000 does not.
    EXPECT_EQ(passes, 4);

    // This run ends on a result. Its passes start at 0, 5,000 and 10,000 ms, all within the limit
    // of 15,000, and the third returns a code other than not ready, which is handed back as it is,
    // though it is an error.
    now = 0;
    passes = 0;
    auto idleThenDone = [&]() {
        now += 5000;
        return ++passes < 3 ? cosret::DEV_RETURN_IDLE : cosret::RECEIVE_DATA_INVALID;
    };
    EXPECT_EQ(protocol::repeatWhileIdle(nullptr, idleThenDone, 15000, clock),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(passes, 3);
}

// The disk holds the SafeDisk key, which fits VexoTR and SafeDisk but not Vexo. The counters run
// through the whole test: a refused sector raises only the refusals, so the accepted commands read
// 1, 1 and 2.
TEST_F(SafeDiskKeyTest, EachTransportEnciphersWithItsOwnKey) {
    BaseAPIEx_VexoTR tr;
    ProtocalParam_Vexo param;
    CmdSet_Merrow reply;
    ASSERT_EQ(merrow(tr, param, &tr.m_cryptParam, reply), cosret::OK);
    EXPECT_EQ(ToHex(replyData(reply)), "04030201");
    EXPECT_EQ(firmware.commands().size(), 1u);

    BaseAPIEx_Vexo vexo;
    EXPECT_NE(merrow(vexo, param, &vexo.m_cryptParam, reply), cosret::OK);
    EXPECT_EQ(firmware.refusedSectors(), 1u);
    EXPECT_EQ(firmware.commands().size(), 1u);

    BaseAPIEx_SafeDisk safe;
    ProtocalParam_SafeDisk safeParam;
    ASSERT_EQ(merrow(safe, safeParam, &safe.m_cryptParam, reply), cosret::OK);
    EXPECT_EQ(firmware.commands().size(), 2u);
}

// m_length counts only while m_useLength is set: 1 with 1024 reads 1,024 bytes, 0 with the same
// 1024 reads one sector of 512.
TEST_F(DiskTest, VexoReadLengthFollowsTheRecord) {
    struct Case {
        unsigned char useLength;
        unsigned long length;
        size_t room;
    };
    for (const Case& c : {Case{1, 1024, 1024}, Case{0, 1024, 512}}) {
        SCOPED_TRACE(c.room);
        // Without this the second case would also find the first case's read in the log and count
        // two.
        link->clear();
        BaseAPIEx_Vexo transport;
        ProtocalParam_Vexo param;
        param.m_useLength = c.useLength;
        param.m_length = c.length;
        CmdSet_Merrow reply;
        ASSERT_EQ(merrow(transport, param, nullptr, reply), cosret::OK);
        const std::vector<emu::HostCall> reads = callsIn(*link, devdir::BULK_READ);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].capacity, c.room);
    }
}

TEST_F(DiskTest, ReadsBeyondTheWorkBufferAndMissingRecordsAreRefused) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    param.m_cdb = protocol::kDiskTunnelRead;
    param.m_cdbLength = 16;
    param.m_length = 102401;
    CmdSet_Merrow reply;
    reply.resetInData();
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &reply),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &reply, &reply),
              cosret::ARGUMENTBAD);
    unsigned long length = 0;
    param.m_length = 512;
    EXPECT_EQ(
        transport.sendInputCore(device(), &ctx, nullptr, nullptr, &param, &reply, nullptr, nullptr),
        cosret::ARGUMENTBAD);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(link->calls().empty());
}

// A read uses up the sector even when the caller's buffer cannot take it. The 100-byte call fails
// and the sector of 11s is gone, so the next call, with room for 512, gets the 22s. Retrying with
// a larger buffer does not bring the first answer back.
TEST_F(DiskTest, ShortCallerBufferOfASingleRead) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    param.m_cdb = protocol::kDiskTunnelRead;
    param.m_cdbLength = 16;
    param.m_length = 512;
    link->queue(Bytes(512, 0x11));
    link->queue(Bytes(512, 0x22));
    CmdSet_Merrow set;
    unsigned char small[100];
    unsigned long length = sizeof(small);
    EXPECT_EQ(
        transport.sendInputCore(device(), &ctx, nullptr, nullptr, &param, &set, small, &length),
        cosret::BUFFER_TOO_SMALL);
    Bytes room(512);
    length = room.size();
    ASSERT_EQ(transport.sendInputCore(device(), &ctx, nullptr, nullptr, &param, &set, room.data(),
                                      &length),
              cosret::OK);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(room[0], 0x22);
}

TEST_F(DiskTest, TheDiskRefusesASectorWithABadCrc) {
    BaseAPIEx_SafeDisk transport;
    ProtocalParam_SafeDisk param;
    param.m_cdb = protocol::kDiskTunnelWrite;
    param.m_cdbLength = 16;
    const Bytes data = hex("0102");
    CmdSet_Merrow command;
    command.compose(0x33, data.data(), data.size());
    Bytes record(600);
    unsigned long size = record.size();
    param.m_isOutput = 1;
    ASSERT_EQ(transport.m_protocal->wrapCmd(nullptr, &param, &command, record.data(), &size),
              cosret::OK);
    record.resize(size);
    _deviceContext write{};
    write.direction = devdir::WRITE;
    std::vector<Bytes> answers;
    firmware.receive(write, record, answers);
    EXPECT_EQ(firmware.commands().size(), 1u);
    // The CRC's low byte, behind the length, header and two data bytes.
    record[17 + 2 + 8 + 2 + 1] ^= 0x01;
    // The spoiled byte is at 17 + 2 + 8 + 2 + 1 = 30, counted from zero; the CRC's high byte
    // stands before it at 29.
    firmware.receive(write, record, answers);
    EXPECT_EQ(firmware.refusedSectors(), 1u);
    EXPECT_EQ(firmware.commands().size(), 1u);
    _deviceContext read{};
    read.direction = devdir::BULK_READ;
    // A refused sector leaves nothing to read, not even the answer to the good command before it.
    firmware.receive(read, hex(std::string("10") + kReadCdb), answers);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
