/*
 * Checks how BaseAPIEx_CorbyModule carries module packets inside 17-byte blocks. A command first
 * drops what waits on the line, then writes a block with the packet behind it, then sends a read
 * block and takes the reply. The tests choose the firmware's answer through `handler`, send
 * through `command`, and look at the recorded calls; `exchangeCalls` gives those of the exchange
 * itself, without the dropping read. Also covered are the room offered for a reply, the checks on
 * its length and CRC, and the module check that follows a reply that does not fit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "COSAPI/cores/ModuleCheckSupport.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "emulator/devices/CorbyFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::exchangeCalls;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// The whole 17-byte read block: 10, EF02 and 14 zero bytes. The block ahead of a written packet
// differs only in having EF01.
const char* const kReadRequest = "10 EF02 0000000000000000000000000000";

// A Corby module; each test says through `handler` how it answers a module packet.
class CorbyTest : public devicetest::DeviceTest<emu::CorbyFirmware> {
  protected:
    // The lambda looks up `handler` at each packet, so a test can replace it at any time. The
    // member is constructed after the base class, so the firmware must not call the lambda while
    // it is being constructed.
    CorbyTest()
        : DeviceTest(emu::CorbyFirmware([this](const Bytes& packet) { return handler(packet); })) {}

    // Composes a module command, resets the reply and sends it. Empty data is passed on as a null
    // pointer with length 0; `param` and `crypt` may be null, which means default room and a plain
    // packet.
    COSAPI_RET command(unsigned char cmd, const Bytes& data, CmdSet_SModule& reply,
                       ProtocalParam_CorbyModule* param = nullptr,
                       const CmdCryptParam* crypt = nullptr) {
        CmdSet_SModule command;
        command.compose(cmd, data.empty() ? nullptr : data.data(), data.size());
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, crypt, nullptr, param, &command, &reply);
    }

    // Answers every command with a packet of the reply body.
    void answerWith(const Bytes& body) {
        handler = emu::modulePacketAnswers([body](const Bytes&) { return body; });
    }
    // Answers every command with `bytes` as they stand, whatever they are.
    void answerRaw(const Bytes& bytes) {
        // Empty `bytes` still count as an answer, a reply of no bytes, unlike the std::nullopt of
        // the default handler.
        handler = [bytes](const Bytes&) { return std::optional<Bytes>(bytes); };
    }

    BaseAPIEx_CorbyModule transport;
    // Until a test sets its own handler the module stays silent.
    emu::FrameHandler handler = [](const Bytes&) { return std::nullopt; };
};

TEST_F(CorbyTest, ACommandIsAWriteBlockAndItsPacketThenAReadBlock) {
    answerWith(hex("00 1122"));
    CmdSet_SModule reply;
    ASSERT_EQ(command(0x35, {}, reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x00);
    EXPECT_EQ(replyData(reply), hex("1122"));
    // What waits is dropped first, with a read request of its own.
    const std::vector<emu::HostCall> all = link->calls();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].control.direction, devdir::BULK_READ);
    // The dropping read has its own short wait, not the timeout of the caller's context.
    EXPECT_EQ(all[0].control.timeout, protocol::ReplyStep::kDrainWait);
    EXPECT_EQ(ToHex(all[0].out), ToHex(hex(kReadRequest)));
    const std::vector<emu::HostCall> calls = exchangeCalls(*link);
    // Block and packet go out together in one write, so the exchange is two calls and not three.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].control.direction, devdir::WRITE);
    EXPECT_EQ(ToHex(calls[0].out),
              ToHex(hex("10 EF01 0000000000000000000000000000 EF01FFFF00 00 0001 35 662E")));
    EXPECT_EQ(calls[1].control.direction, devdir::BULK_READ);
    EXPECT_EQ(ToHex(calls[1].out), ToHex(hex(kReadRequest)));
    // The firmware met no transfer it counts as malformed, the dropping read included.
    EXPECT_EQ(firmware.badTransfers(), 0u);
}

TEST_F(CorbyTest, TheReadTakesTheRoomTheRecordAsksFor) {
    answerWith(hex("00"));
    struct RoomCase {
        bool record;
        unsigned char hasLength;
        unsigned long length;
        size_t room;
    };
    // The length counts only when m_hasReplyLength is set: 3500 without the flag still gives the
    // default room of 1000.
    const RoomCase cases[] = {{false, 0, 0, 1000}, {true, 0, 3500, 1000}, {true, 1, 3500, 3500}};
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.room);
        link->clear();
        ProtocalParam_CorbyModule param;
        param.m_hasReplyLength = c.hasLength;
        param.m_replyLength = c.length;
        // A marker value that is compared after the exchange.
        param.m_isOutput = 7;
        CmdSet_SModule reply;
        ASSERT_EQ(command(0x40, {}, reply, c.record ? &param : nullptr), cosret::OK);
        const std::vector<emu::HostCall> calls = exchangeCalls(*link);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].control.direction, devdir::BULK_READ);
        EXPECT_EQ(calls[1].capacity, c.room);
        // The transport works on a copy.
        EXPECT_EQ(param.m_isOutput, 7);
    }
}

TEST_F(CorbyTest, ALengthBeyondTheWorkBufferIsRefusedBeforeAnythingIsSent) {
    answerWith(hex("00"));
    ProtocalParam_CorbyModule param;
    param.m_hasReplyLength = 1;
    // One more than 102400, the size of the work buffer.
    param.m_replyLength = 102401;
    CmdSet_SModule reply;
    EXPECT_EQ(command(0x40, {}, reply, &param), cosret::ARGUMENTBAD);
    // Not even the dropping read has gone out, so a refused length leaves the line untouched.
    EXPECT_TRUE(link->calls().empty());
}

struct CorbyReplyCase {
    const char* name;
    Bytes reply;
    COSAPI_RET expected;
};

// The CRC is looked for right behind the body, at the place the length field gives. Bytes after it
// are ignored, but one byte in front of it shifts it: with a body of 3 the CRC is read at offset
// 11, where the inserted 00 now stands. The Bluetooth transport, which reads the CRC from the end
// of the reply, accepts that case.
TEST_F(CorbyTest, RepliesAreCheckedAgainstTheBytesReceived) {
    const Bytes good = emu::buildPacket(hex("00 AABB"), nullptr);
    Bytes trailing = good;
    trailing.insert(trailing.end(), 20, 0x00);
    Bytes between(good.begin(), good.end() - 2);
    between.push_back(0x00);
    between.insert(between.end(), good.end() - 2, good.end());
    Bytes lying = good;
    // The length field goes from 0003 to 1003, which is 4099 bytes and far more than were
    // received.
    lying[6] = 0x10;
    devicetest::SharedKey key;
    const CorbyReplyCase cases[] = {
        {"well formed", good, cosret::OK},
        {"bytes after the CRC", trailing, cosret::OK},
        {"a byte between body and CRC", between, cosret::RECEIVE_DATA_INVALID},
        {"body longer than the reply", lying, cosret::RECEIVE_DATA_INVALID},
        {"ten bytes", emu::buildPacket({}, nullptr), cosret::RECEIVE_DATA_INVALID},
        {"nothing", {}, cosret::RECEIVE_DATA_INVALID},
        {"encrypted without a channel", emu::buildPacket(hex("00AA"), &key.device),
         cosret::ARGUMENTBAD},
    };
    for (const CorbyReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        link->clear();
        answerRaw(c.reply);
        CmdSet_SModule reply;
        ASSERT_EQ(command(0x35, {}, reply), c.expected);
        if (c.expected == cosret::OK) {
            EXPECT_EQ(replyData(reply), hex("AABB"));
        } else {
            // After a refused reply m_inDataLen still holds the full kInDataSize and does not
            // count received bytes, so a caller has to look at the return code first.
            EXPECT_EQ(reply.m_inDataLen, CmdSet::kInDataSize);
        }
    }
}

// A reply that does not fit its command may be another command's: before the next
// command the module signs the check's challenge, which puts the link back in step.
TEST_F(CorbyTest, AMisfitHasTheModuleCheckedBeforeTheNextCommand) {
    constexpr unsigned char kSlotTable = 0x1F;
    constexpr unsigned char kCheck = 0xB4;
    emu::LinkedFingerModule module;
    std::vector<unsigned char> commands;
    // Notes the first byte of each body before the module answers, so `commands` also shows what
    // the transport sends on its own. The lambdas hold references to locals of this test, so no
    // command may be sent through `handler` once the body has ended.
    const emu::FrameHandler answers = emu::modulePacketAnswers([&](const Bytes& body) {
        commands.push_back(body.at(0));
        return module.answer(body);
    });
    bool misfitNext = true;
    handler = [&](const Bytes& packet) {
        std::optional<Bytes> answer = answers(packet);
        if (misfitNext && answer) {
            // Only the first reply is damaged; the check and the repeated command have to get good
            // ones.
            misfitNext = false;
            answer->back() ^= 0x01;  // in its CRC
        }
        return answer;
    };
    // Has to be in place before the first command, so that the transport has a check to run when
    // the second one finds the link out of step.
    Core_InstallModuleCheck(&transport);
    CmdSet_SModule reply;
    EXPECT_TRUE(protocol::misfit(command(kSlotTable, {}, reply)));
    ASSERT_EQ(command(kSlotTable, {}, reply), cosret::OK);
    // The test sent two commands and the module saw three: the check ran between them, before the
    // second slot table request.
    EXPECT_EQ(commands, (std::vector<unsigned char>{kSlotTable, kCheck, kSlotTable}));
}

TEST_F(CorbyTest, CommandsAndRepliesTravelUnderTheChannelKey) {
    devicetest::SharedKey key;
    Bytes seen;
    handler = emu::modulePacketAnswers(
        [&](const Bytes& body) {
            seen = body;
            return hex("00 5566");
        },
        key.device);
    const Bytes data = pattern(33);
    CmdSet_SModule reply;
    ASSERT_EQ(command(0x32, data, reply, nullptr, &key.host), cosret::OK);
    // The module must see the plain body, the command byte and 33 data bytes, although the packet
    // travelled sealed.
    Bytes body{0x32};
    body.insert(body.end(), data.begin(), data.end());
    EXPECT_EQ(seen, body);
    EXPECT_EQ(replyData(reply), hex("5566"));
    // Flag byte of the packet behind the 17-byte block.
    EXPECT_EQ(exchangeCalls(*link)[0].out[17 + 5], 0x01);
}

TEST_F(CorbyTest, RawPacketsGoOutSealedAndComeBackWithoutTheirCrc) {
    const Bytes packet = hex("EF01FFFF00 00 0002 4455");
    const Bytes answer = emu::buildPacket(hex("00 99"), nullptr);
    answerRaw(answer);
    CmdSet_SModuleBin command;
    ASSERT_EQ(command.compose(packet.data(), packet.size()), cosret::OK);
    CmdSet_SModuleBin reply;
    // `command` builds only CmdSet_SModule, so this test resets the reply and calls the transport
    // itself.
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    // The module's own packet builder seals the same bytes the same way.
    Bytes sealed = hex("10 EF01 0000000000000000000000000000");
    const Bytes built = emu::buildPacket(hex("4455"), nullptr);
    sealed.insert(sealed.end(), built.begin(), built.end());
    const std::vector<emu::HostCall> calls = exchangeCalls(*link);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(ToHex(calls[0].out), ToHex(sealed));
    EXPECT_EQ(ToHex(calls[1].out), ToHex(hex(kReadRequest)));
    // The 12-byte answer comes back as 10 bytes, header included and CRC removed.
    EXPECT_EQ(replyData(reply), Bytes(answer.begin(), answer.end() - 2));
}

TEST_F(CorbyTest, AFailedWriteIsNotFollowedByARead) {
    answerWith(hex("00"));
    // The failure is tied to the write direction. Without that the dropping read, which comes
    // first, would use it up and the write would go through.
    link->failNextCall(devio::COMMUNICATE_FAIL, devdir::WRITE);
    CmdSet_SModule reply;
    EXPECT_EQ(command(0x35, {}, reply), cosret::COMMUNICATE_FAIL);
    const std::vector<emu::HostCall> calls = exchangeCalls(*link);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].control.direction, devdir::WRITE);
    // With no command or reply given, the one-way calls answer ARGUMENTBAD.
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, nullptr, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, nullptr, nullptr),
              cosret::ARGUMENTBAD);
}

}  // namespace
