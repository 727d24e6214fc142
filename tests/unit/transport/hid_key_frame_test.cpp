/*
 * Checks how CmdProtocal_HIDKey turns command sets into frames and replies back into sets, without
 * a device in between. The kind of set decides the form: lock packets get a sum, module packets a
 * CRC and, with a channel key, encryption, APDUs and reader frames their length fields, and
 * streams nothing. Module packets are checked against the emulator's own builder and parser, so
 * both ends have to agree. The last test covers the rules for unsupported sets, null arguments and
 * output sizes.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/CmdProtocal_HIDKey.h"
#include "emulator/module/ModuleFrame.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

COSAPI_RET hidWrap(const CmdSet& command, Bytes& frame, const CmdCryptParam* crypt = nullptr) {
    return frame_test::wrapWith<CmdProtocal_HIDKey>(command, frame, crypt);
}

COSAPI_RET hidUnwrap(const Bytes& frame, CmdSet& reply, const CmdCryptParam* crypt = nullptr) {
    return frame_test::unwrapWith<CmdProtocal_HIDKey>(frame, reply, crypt);
}

TEST(HidKeyFrame, LockModulePacketGetsItsSum) {
    const Bytes packet = hex("EF01FFFFFFFF01000301");
    CmdSet_LockModuleBin command;
    ASSERT_EQ(command.compose(packet.data(), packet.size()), cosret::OK);
    Bytes frame;
    ASSERT_EQ(hidWrap(command, frame), cosret::OK);
    // The sum covers what follows the first six bytes: 01 + 00 + 03 + 01 = 5, written in two bytes
    // with the high one first.
    EXPECT_EQ(ToHex(frame), ToHex(hex("EF01FFFFFFFF01000301 0005")));
}

TEST(HidKeyFrame, ModulePacketOfTheCallerGetsTheCrcOfItsBody) {
    const Bytes packet = hex("EF01FFFF00 00 0001 35");
    CmdSet_SModuleBin command;
    ASSERT_EQ(command.compose(packet.data(), packet.size()), cosret::OK);
    Bytes frame;
    ASSERT_EQ(hidWrap(command, frame), cosret::OK);
    // The eight-byte header ends with the body's length, 0001. The CRC is taken over the single
    // byte 35 and goes out high byte first.
    EXPECT_EQ(ToHex(frame), ToHex(hex("EF01FFFF00 00 0001 35 662E")));
    // Eight bytes hold no body.
    ASSERT_EQ(command.compose(packet.data(), 8), cosret::OK);
    EXPECT_EQ(hidWrap(command, frame), cosret::ARGUMENTBAD);
}

TEST(HidKeyFrame, ReaderFrameCarriesItsLengthInOneByte) {
    const Bytes data = pattern(3);
    CmdSet_Reader command;
    ASSERT_EQ(command.compose(0x12, 0x34, 0x56, data.data(), data.size()), cosret::OK);
    Bytes frame;
    ASSERT_EQ(hidWrap(command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), ToHex(hex("80 123456 03 020304")));
    // One more than the length byte can hold. The set accepts it in compose, so the limit shows
    // only when the command is wrapped.
    const Bytes tooLong = pattern(256);
    ASSERT_EQ(command.compose(0x12, 0x34, 0x56, tooLong.data(), tooLong.size()), cosret::OK);
    EXPECT_EQ(hidWrap(command, frame), cosret::ARGUMENTBAD);
}

TEST(HidKeyFrame, ApdusGoOutAsTheirSetsWriteThem) {
    const Bytes data = hex("D1D2D3");
    CmdSet_UKey shortApdu;
    shortApdu.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    CmdSet_UKeyEx extended;
    extended.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    CmdSet_UKeyEx_LittleEndian little;
    little.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    // The same command in three forms. The short one has a single byte for each length, so an Le
    // of 0x100 is written as 00. The extended ones put 00 before a two-byte Lc and write Le in two
    // bytes; the little-endian set swaps the bytes of both lengths but leaves the data alone.
    const std::pair<const CmdSet*, const char*> cases[] = {
        {&shortApdu, "80100000 03 D1D2D3 00"},
        {&extended, "80100000 00 0003 D1D2D3 0100"},
        {&little, "80100000 00 0300 D1D2D3 0001"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command->getName());
        Bytes frame;
        ASSERT_EQ(hidWrap(*command, frame), cosret::OK);
        EXPECT_EQ(ToHex(frame), ToHex(hex(expected)));
    }
    // An Lc with no data behind it is refused rather than sent as zeros.
    CmdSet_UKeyEx missing;
    missing.compose(0x80, 0x10, 0x00, 0x00, nullptr, 3ul);
    Bytes frame;
    EXPECT_EQ(hidWrap(missing, frame), cosret::ARGUMENTBAD);
}

TEST(HidKeyFrame, ApduRepliesEndWithTheStatusWord) {
    CmdSet_UKey shortApdu;
    CmdSet_UKeyEx extended;
    CmdSet_UKeyEx_LittleEndian little;
    CmdSet_Reader reader;
    for (CmdSet* reply : std::initializer_list<CmdSet*>{&shortApdu, &extended, &little, &reader}) {
        SCOPED_TRACE(reply->getName());
        reply->resetInData();
        ASSERT_EQ(hidUnwrap(hex("AABB 6A82"), *reply), cosret::OK);
        EXPECT_EQ(replyData(*reply), hex("AABB"));
        reply->resetInData();
        EXPECT_EQ(hidUnwrap(hex("90"), *reply), cosret::RECEIVE_DATA_INVALID);
    }
    // The last thing each set went through was a reset and a one-byte reply that was refused, yet
    // the status word of the earlier reply is still there. A caller has to check the return code
    // before reading m_sw.
    EXPECT_EQ(extended.m_sw, 0x6A82);
    EXPECT_EQ(little.m_sw, 0x6A82);
    EXPECT_EQ(reader.m_sw, 0x6A82);
}

TEST(HidKeyFrame, StreamsAndLockPacketsComeBackAsTheyStand) {
    CmdSet_BinStream stream;
    CmdSet_LockModuleBin lock;
    for (CmdSet* reply : std::initializer_list<CmdSet*>{&stream, &lock}) {
        reply->resetInData();
        ASSERT_EQ(hidUnwrap(hex("0102"), *reply), cosret::OK);
        EXPECT_EQ(replyData(*reply), hex("0102"));
    }
}

struct ModuleReplyCase {
    const char* name;
    Bytes reply;
    COSAPI_RET expected;
};

TEST(HidKeyFrame, ModuleRepliesAreCheckedAgainstTheCrcAtTheirEnd) {
    const Bytes good = emu::buildPacket(hex("00 AABBCC"), nullptr);
    // Three zeros go between the body and its CRC. The reply still passes, because the body's size
    // comes from the header while the CRC is taken from the last two bytes and covers the body
    // alone.
    Bytes padded(good.begin(), good.end() - 2);
    padded.insert(padded.end(), {0x00, 0x00, 0x00});
    padded.insert(padded.end(), good.end() - 2, good.end());
    Bytes badCrc = good;
    badCrc.at(badCrc.size() - 1) ^= 0x01;  // at(): GCC 12 cannot see the size here
    Bytes lying = good;
    // The low byte of the body length: it now claims 64 bytes where four are present.
    lying[7] = 0x40;
    devicetest::SharedKey key;
    // The last case is refused although its CRC fits, since the CRC of no bytes is 0: without a
    // body there is no status byte to take. The enciphered packet fails as a bad argument, not as
    // bad data, because the caller gave no key record.
    const ModuleReplyCase cases[] = {
        {"well formed", good, cosret::OK},
        {"bytes between body and CRC", padded, cosret::OK},
        {"wrong CRC", badCrc, cosret::RECEIVE_DATA_INVALID},
        {"body longer than the reply", lying, cosret::RECEIVE_DATA_INVALID},
        {"ten bytes", emu::buildPacket({}, nullptr), cosret::RECEIVE_DATA_INVALID},
        {"encrypted without a channel", emu::buildPacket(hex("00AA"), &key.device),
         cosret::ARGUMENTBAD},
        {"empty body behind padding", hex("EF01FFFF00 00 0000 FFFF 0000"),
         cosret::RECEIVE_DATA_INVALID},
    };
    for (const ModuleReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CmdSet_SModule reply;
        reply.resetInData();
        ASSERT_EQ(hidUnwrap(c.reply, reply), c.expected);
        if (c.expected == cosret::OK) {
            EXPECT_EQ(reply.m_status, 0x00);
            EXPECT_EQ(replyData(reply), hex("AABBCC"));
        }
    }
}

TEST(HidKeyFrame, ModulePacketsUnderTheChannelKeyRoundTrip) {
    devicetest::SharedKey key;
    const Bytes data = pattern(40);
    CmdSet_SModule command;
    ASSERT_EQ(command.compose(0x31, data.data(), data.size()), cosret::OK);
    Bytes frame;
    ASSERT_EQ(hidWrap(command, frame, &key.host), cosret::OK);
    emu::HostPacket packet;
    ASSERT_EQ(emu::parsePacket(frame.data(), frame.size(), key.device, packet),
              emu::ParseStatus::Complete);
    EXPECT_TRUE(packet.encrypted);
    EXPECT_EQ(packet.body[0], 0x31);
    CmdSet_SModule reply;
    reply.resetInData();
    ASSERT_EQ(hidUnwrap(emu::buildPacket(hex("05 0102"), &key.device), reply, &key.host),
              cosret::OK);
    // A nonzero status is not a framing error: the unwrap returns OK, and the caller has to look
    // at m_status itself.
    EXPECT_EQ(reply.m_status, 0x05);
    EXPECT_EQ(replyData(reply), hex("0102"));
}

struct HidRawReplyCase {
    const char* name;
    Bytes reply;
    COSAPI_RET expected;
    // Bytes the set keeps, counted from the front of the reply, header included.
    size_t stored;
};

TEST(HidKeyFrame, RawModuleRepliesAreTakenWithoutTheirCrc) {
    const Bytes good = emu::buildPacket(hex("00 AABB"), nullptr);
    Bytes badCrc = good;
    badCrc.at(badCrc.size() - 1) ^= 0x01;  // at(): GCC 12 cannot see the size here
    Bytes lying = good;
    lying[6] = 0x01;
    // The CRC is checked and then left off: the good reply is 8 + 3 + 2 = 13 bytes, of which 11
    // are stored. A reply of 12 bytes that announces no body is stored whole, with no CRC check.
    // Setting byte 6, the high byte of the length, makes 0003 into 0103, or 259 bytes. Ten bytes
    // are a bad argument here, whereas the checked module set calls them invalid data.
    const HidRawReplyCase cases[] = {
        {"checked", good, cosret::OK, good.size() - 2},
        {"no body, taken whole", hex("EF01FFFF00 00 0000 1234 5678"), cosret::OK, 12},
        {"wrong CRC", badCrc, cosret::RECEIVE_DATA_INVALID, 0},
        {"body longer than the reply", lying, cosret::RECEIVE_DATA_INVALID, 0},
        {"ten bytes", hex("EF01FFFF00 00 0000 0000"), cosret::ARGUMENTBAD, 0},
    };
    for (const HidRawReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CmdSet_SModuleBin reply;
        reply.resetInData();
        ASSERT_EQ(hidUnwrap(c.reply, reply), c.expected);
        if (c.expected == cosret::OK) {
            EXPECT_EQ(replyData(reply), Bytes(c.reply.begin(), c.reply.begin() + c.stored));
        }
    }
}

// A set this framing has no form for, so both wrapping and unwrapping answer CMDSET_NOT_SUPPORT.
class OtherSet : public CmdSet {
  public:
    OtherSet() : CmdSet("CMDSET_UKEYEX2") {}
};

TEST(HidKeyFrame, FramingRulesOfEveryFraming) {
    CmdProtocal_HIDKey protocal;
    OtherSet other;
    unsigned long size = 0;
    EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &other, nullptr, &size),
              cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, nullptr, nullptr, &size), cosret::ARGUMENTBAD);
    const unsigned char byte = 0;
    EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, &byte, 1, &other), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, &byte, 1, nullptr), cosret::ARGUMENTBAD);

    // A null buffer asks for the size; one byte short is refused and keeps the length.
    const Bytes data = pattern(5);
    CmdSet_BinStream stream;
    stream.compose(data.data(), data.size());
    ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &stream, nullptr, &size), cosret::OK);
    EXPECT_EQ(size, 5u);
    unsigned char out[5];
    size = 4;
    EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &stream, out, &size), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);

    // The customary check string pins down the CRC variant: 2189 is the check value of
    // CRC-16/KERMIT. It starts from zero, which is why no input gives 0.
    EXPECT_EQ(
        CmdProtocal_HIDKey::crc16_calc(reinterpret_cast<const unsigned char*>("123456789"), 9),
        0x2189);
    EXPECT_EQ(CmdProtocal_HIDKey::crc16_calc(nullptr, 0), 0);
}

}  // namespace
