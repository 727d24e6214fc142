/*
 * Drives BaseAPIEx_Bluetooth::sendCommand against an emulated link and checks both sides of it:
 * what the caller gets back and what the link recorded. A test sets `handler` or queues bytes,
 * composes a command, and runs it through `exchange`. It then compares the return code, the
 * reply's data and status, and the entries of link->calls(). Three command sets are covered: plain
 * streams, raw module packets that the transport completes with a CRC, and module commands that it
 * frames itself, with or without a key.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// A Bluetooth keyboard or printer; each test says through `handler` how it answers.
class BluetoothTest : public devicetest::FrameDeviceTest {
  protected:
    // Resets the reply before sending, so a test may pass the same reply object to several
    // exchanges. The fixture's own context and parameter record go with each command; a null
    // `crypt` means the command travels in plain.
    COSAPI_RET exchange(const CmdSet& command, CmdSet& reply,
                        const CmdCryptParam* crypt = nullptr) {
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, crypt, nullptr, &param, &command, &reply);
    }

    BaseAPIEx_Bluetooth transport;
    ProtocalParam_Bluetooth param;
};

TEST_F(BluetoothTest, AStreamGoesOutAndComesBackInOneCall) {
    const Bytes data = pattern(300);
    CmdSet_BinStream command;
    command.compose(data.data(), data.size());
    CmdSet_BinStream reply;
    ASSERT_EQ(exchange(command, reply), cosret::OK);
    EXPECT_EQ(replyData(reply), data);
    const std::vector<emu::HostCall> calls = link->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].out, data);
    EXPECT_TRUE(calls[0].read);
    // The read offers room for 102400 bytes whatever the command's length, here 300.
    EXPECT_EQ(calls[0].capacity, 102400u);
}

TEST_F(BluetoothTest, TheCallersContextGoesDownAsItStands) {
    ctx.direction = 7;
    ctx.operation = 3;
    ctx.timeoutEnabled = 1;
    ctx.timeout = 250;
    CmdSet_BinStream command;
    command.compose(nullptr, 0);
    CmdSet_BinStream reply;
    // The command is empty, so the one byte to be read is queued on the link beforehand.
    link->queue(hex("01"));
    ASSERT_EQ(exchange(command, reply), cosret::OK);
    // The recorded control must carry the four values set above unchanged; the transport puts in
    // no direction or timeout of its own.
    const _deviceContext control = link->calls()[0].control;
    EXPECT_EQ(control.direction, 7);
    EXPECT_EQ(control.operation, 3u);
    EXPECT_EQ(control.timeoutEnabled, 1);
    EXPECT_EQ(control.timeout, 250u);
}

TEST_F(BluetoothTest, ARawModulePacketIsSealedWithTheCrcOfItsBody) {
    // Twelve bytes: the 8 header bytes and a body of four.
    const Bytes packet = hex("EF01FFFF00 00 0004 31323334");
    CmdSet_SModuleBin command;
    command.compose(packet.data(), packet.size());
    CmdSet_SModuleBin reply;
    // The answer only has to be a well-formed packet here; the test is about the bytes that go
    // out.
    answerWith(emu::buildPacket(hex("00"), nullptr));
    ASSERT_EQ(exchange(command, reply), cosret::OK);
    // The module's own packet builder seals the same body the same way.
    EXPECT_EQ(ToHex(link->calls()[0].out), ToHex(emu::buildPacket(hex("31323334"), nullptr)));
    CmdSet_SModuleBin shortPacket;
    // Only the 8 header bytes are passed, although their length field still says 4. The packet is
    // refused with ARGUMENTBAD.
    shortPacket.compose(packet.data(), 8);
    EXPECT_EQ(exchange(shortPacket, reply), cosret::ARGUMENTBAD);
}

struct BluetoothReplyCase {
    const char* name;
    Bytes reply;
    COSAPI_RET expected;
};

// The raw set takes the CRC from the last two bytes of the reply and computes it over as many body
// bytes as the length field states. A stray byte between the two is therefore accepted, and it
// stays in the data handed back.
TEST_F(BluetoothTest, RawModuleRepliesEndWithTheCrcOfTheirBody) {
    const Bytes good = emu::buildPacket(hex("00 AABB"), nullptr);
    Bytes between(good.begin(), good.end() - 2);
    between.push_back(0x77);
    between.insert(between.end(), good.end() - 2, good.end());
    Bytes badCrc = good;
    badCrc.at(badCrc.size() - 1) ^= 0x01;  // at(): GCC 12 cannot see the size here
    Bytes lying = good;
    // Byte 6 is the high byte of the length field: 0003 becomes 0203, a body of 515 bytes in a
    // reply of 13.
    lying[6] = 0x02;
    // The shortest reply accepted here has 11 bytes: 8 of header, one more and the CRC. With no
    // body the CRC has to be 0000, so 1234 fails; at ten bytes the result is ARGUMENTBAD instead
    // of RECEIVE_DATA_INVALID.
    const BluetoothReplyCase cases[] = {
        {"well formed", good, cosret::OK},
        {"a byte between body and CRC", between, cosret::OK},
        {"no body and CRC 0000", hex("EF01FFFF00 00 0000 AA 0000"), cosret::OK},
        {"no body and CRC 1234", hex("EF01FFFF00 00 0000 AA 1234"), cosret::RECEIVE_DATA_INVALID},
        {"wrong CRC", badCrc, cosret::RECEIVE_DATA_INVALID},
        {"body longer than the reply", lying, cosret::RECEIVE_DATA_INVALID},
        {"ten bytes", hex("EF01FFFF00 00 0000 0000"), cosret::ARGUMENTBAD},
    };
    const Bytes packet = hex("EF01FFFF00 00 0001 35");
    CmdSet_SModuleBin command;
    command.compose(packet.data(), packet.size());
    for (const BluetoothReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.reply);
        CmdSet_SModuleBin reply;
        ASSERT_EQ(exchange(command, reply), c.expected);
        if (c.expected == cosret::OK) {
            // The caller gets the header and body but not the two CRC bytes.
            EXPECT_EQ(replyData(reply), Bytes(c.reply.begin(), c.reply.end() - 2));
        }
    }
}

TEST_F(BluetoothTest, ModulePacketsGoOutAndTheirRepliesAreOpened) {
    devicetest::SharedKey key;
    Bytes seen;
    // Opens each packet with the device's half of the key and keeps its body, so the test can
    // compare what the module saw and not just the bytes on the link.
    handler = emu::modulePacketAnswers(
        [&](const Bytes& body) {
            seen = body;
            return hex("E5 1122");
        },
        key.device);
    const Bytes data = pattern(20);
    CmdSet_SModule command;
    command.compose(0x21, data.data(), data.size());
    // The body is the command byte followed by the data, 21 bytes in all.
    Bytes body{0x21};
    body.insert(body.end(), data.begin(), data.end());
    for (const CmdCryptParam* crypt :
         std::initializer_list<const CmdCryptParam*>{nullptr, &key.host}) {
        SCOPED_TRACE(crypt != nullptr);
        // Cleared so that the keyed round cannot pass on the body left by the plain one.
        seen.clear();
        CmdSet_SModule reply;
        ASSERT_EQ(exchange(command, reply, crypt), cosret::OK);
        EXPECT_EQ(seen, body);
        // Byte 5 is the flag that tells a sealed packet (1) from a plain one (0). back() picks
        // this round's call, since the link is not cleared between rounds.
        EXPECT_EQ(link->calls().back().out[5], crypt != nullptr ? 1 : 0);
        // The first body byte becomes the status and only the rest is data. A status other than
        // zero still returns OK from the transport.
        EXPECT_EQ(reply.m_status, 0xE5);
        EXPECT_EQ(replyData(reply), hex("1122"));
    }
}

TEST_F(BluetoothTest, DamagedModuleRepliesAreRefused) {
    devicetest::SharedKey key;
    const Bytes good = emu::buildPacket(hex("00 AABB"), nullptr);
    Bytes badCrc = good;
    badCrc.at(badCrc.size() - 1) ^= 0x01;
    const Bytes sealed = emu::buildPacket(hex("00 AABB"), &key.device);
    // The module set is stricter than the raw one: the 11-byte reply without a body, which the raw
    // set accepts, is refused here, and ten bytes give RECEIVE_DATA_INVALID. A sealed reply to a
    // command sent without a key ends in ARGUMENTBAD.
    const BluetoothReplyCase cases[] = {
        {"wrong CRC", badCrc, cosret::RECEIVE_DATA_INVALID},
        {"ten bytes", hex("EF01FFFF00 00 0000 0000"), cosret::RECEIVE_DATA_INVALID},
        {"no body", hex("EF01FFFF00 00 0000 AA 0000"), cosret::RECEIVE_DATA_INVALID},
        {"sealed without a key", sealed, cosret::ARGUMENTBAD},
    };
    CmdSet_SModule command;
    command.compose(0x50, nullptr, 0);
    for (const BluetoothReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.reply);
        CmdSet_SModule reply;
        EXPECT_EQ(exchange(command, reply), c.expected);
    }
}

TEST_F(BluetoothTest, AnIoFailureComesBackAsTheIoLayersOwnCode) {
    CmdSet_BinStream command;
    command.compose(nullptr, 0);
    CmdSet_BinStream reply;
    // Fails one call only; the next exchange reaches the handler again, which by then gives no
    // answer. Both ways the devio code is returned as it is, not turned into a cosret code.
    link->failNextCall(devio::TIMEOUT);
    EXPECT_EQ(exchange(command, reply), devio::TIMEOUT);
    handler = [](const Bytes&) { return std::nullopt; };
    EXPECT_EQ(exchange(command, reply), devio::TIMEOUT);
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &command),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &reply),
              cosret::NOT_SUPPORTED);
}

}  // namespace
