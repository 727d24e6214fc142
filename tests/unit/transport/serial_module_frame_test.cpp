/*
 * Checks the serial module framing on byte strings alone, without a device or a line. Commands go
 * through frameWrap and replies through frameUnwrap, both with an optional channel key, and the
 * results are compared as hex text, set fields or return codes. A frame is the sync bytes
 * ef01ffff, two bytes of which the second marks encryption, a two-byte length, the body and a
 * CRC-16/Kermit. The command set's type decides how much of this is added on the way out and how
 * much is left in the reply on the way in.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/CmdProtocal_SerialFPModule.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/Crc16.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using namespace serialtest;

// A null crypt means a plain frame; with a key set, the body is encrypted.
COSAPI_RET frameWrap(const CmdCryptParam* crypt, const CmdSet& command, Bytes& frame) {
    return wrapWith<CmdProtocal_SerialFPModule>(command, frame, crypt);
}

COSAPI_RET frameUnwrap(const CmdCryptParam* crypt, const Bytes& frame, CmdSet& reply) {
    return unwrapWith<CmdProtocal_SerialFPModule>(frame, reply, crypt);
}

// The length 0001 counts the body alone, unlike in lock packets, where it includes the check
// bytes. The CRC covers the body alone too and goes out high byte first: a402 for b1.
TEST(SerialModuleFrame, ModuleCommandWithoutData) {
    CmdSet_SModule command;
    command.compose(0xB1, nullptr, 0);
    Bytes frame;
    ASSERT_EQ(frameWrap(nullptr, command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "ef01ffff00000001b1a402");
}

// Encryption comes first and the CRC second, so the length (0020) and the CRC both describe the
// cipher blocks, and a receiver can check a frame before deciphering it.
TEST(SerialModuleFrame, ChannelKeyEncryptsTheBodyUnderTheCrc) {
    CmdCryptParam crypt;
    InstallKey(crypt, FromHex("00112233445566778899aabbccddeeff"), Bytes(16, 0x5A));
    const Bytes data = FromHex("0102030405060708090a0b0c0d0e0f10");
    CmdSet_SModule command;
    command.compose(0x31, data.data(), data.size());
    Bytes frame;
    ASSERT_EQ(frameWrap(&crypt, command, frame), cosret::OK);
    // 17 plain bytes pad to two cipher blocks.
    ASSERT_EQ(frame.size(), 10u + 32u);
    EXPECT_EQ(ToHex(frame.data(), 8), "ef01ffff00010020");
    const uint16_t crc = protocol::crc16Kermit(frame.data() + 8, 32);
    EXPECT_EQ(frame[40], crc >> 8);
    EXPECT_EQ(frame[41], crc & 0xFF);

    // Commands and replies have the same layout, so the frame just built can be read back as a
    // reply: the command byte 31 lands in the status field.
    CmdSet_SModule reply;
    reply.resetInData();
    ASSERT_EQ(frameUnwrap(&crypt, frame, reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x31);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), ToHex(data));
}

TEST(SerialModuleFrame, RawPacketGetsItsCrcAppended) {
    const Bytes packet = FromHex("ef01ffff00000001b1");
    CmdSet_SModuleBin command;
    command.compose(packet.data(), packet.size());
    Bytes frame;
    ASSERT_EQ(frameWrap(nullptr, command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "ef01ffff00000001b1a402");

    // Eight bytes are the header with no body byte after it; nine, as above, is enough.
    command.compose(packet.data(), 8);
    EXPECT_EQ(frameWrap(nullptr, command, frame), cosret::ARGUMENTBAD);
}

// A stream goes out bare, with no header and no CRC. An APDU becomes the body of a plain frame,
// its expected length 10 written in the three-byte extended form 00 00 10, which makes seven
// bytes. The raw set with those seven bytes must give the same frame.
TEST(SerialModuleFrame, StreamsAndApdusTravelAsTheSetWritesThem) {
    const Bytes data = FromHex("a1b2c3");
    CmdSet_BinStream stream;
    stream.compose(data.data(), data.size());
    Bytes frame;
    ASSERT_EQ(frameWrap(nullptr, stream, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "a1b2c3");

    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0xCA, 0x00, 0x00, 0x10ul);
    ASSERT_EQ(frameWrap(nullptr, apdu, frame), cosret::OK);
    const Bytes body = FromHex("80ca0000000010");
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    EXPECT_EQ(ToHex(frame), "ef01ffff00000007" + ToHex(body) +
                                ToHex(Bytes{static_cast<unsigned char>(crc >> 8),
                                            static_cast<unsigned char>(crc)}));

    CmdSet_UKeyBin raw;
    raw.compose(body.data(), body.size());
    Bytes rawFrame;
    ASSERT_EQ(frameWrap(nullptr, raw, rawFrame), cosret::OK);
    EXPECT_EQ(rawFrame, frame);
}

TEST(SerialModuleFrame, SyncOperations) {
    CmdProtocal_SerialFPModule protocal;
    unsigned long length = 0;
    EXPECT_EQ(protocal.getSyncByteLen(&length), cosret::OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(protocal.getSyncByteLen(nullptr), cosret::ARGUMENTBAD);

    // Bytes past the fourth are ignored, so five pass; three are too few, and starting one byte
    // late fails on the first comparison. Both count as bad received data, while a null pointer is
    // a bad argument.
    const Bytes sync = FromHex("ef01ffff00");
    EXPECT_EQ(protocal.checkSyncBytes(sync.data(), 5), cosret::OK);
    EXPECT_EQ(protocal.checkSyncBytes(sync.data(), 3), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(protocal.checkSyncBytes(sync.data() + 1, 4), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(protocal.checkSyncBytes(nullptr, 4), cosret::ARGUMENTBAD);

    for (unsigned long i = 0; i < 4; ++i) {
        EXPECT_EQ(protocal.checkSyncByte(sync[i], i), cosret::OK) << i;
    }
    // The position matters as well as the value: ef is right at 0 only, and position 4 lies past
    // the sync bytes.
    EXPECT_EQ(protocal.checkSyncByte(0xEF, 1), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(protocal.checkSyncByte(0x00, 4), cosret::RECEIVE_DATA_INVALID);
}

// The reply frame is well formed, the same one that a module set accepts as status only, so the
// set alone causes the refusal.
TEST(SerialModuleFrame, UnknownSetIsRefusedBothWays) {
    CmdSet_Merrow set;
    Bytes frame;
    EXPECT_EQ(frameWrap(nullptr, set, frame), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(frameUnwrap(nullptr, FromHex("ef01ffff00000001000000"), set),
              cosret::CMDSET_NOT_SUPPORT);
}

struct FrameReplyCase {
    const char* name;
    const char* frame;
    COSAPI_RET expected;
};

// A lone status 00 has the CRC 0000, and its eleven bytes are the shortest reply accepted. With
// length 65535, header and CRC bring the total to 65545, which in 16 bits would wrap to 9 and seem
// to fit the bytes received; the sum has to be made in a wider type. The encrypted case has a
// valid CRC, so it fails for want of a key.
TEST(SerialModuleFrame, ModuleRepliesAreCheckedAgainstTheBytesReceived) {
    const FrameReplyCase cases[] = {
        {"status only", "ef01ffff00000001000000", cosret::OK},
        {"ten bytes", "ef01ffff000000000000", cosret::RECEIVE_DATA_INVALID},
        {"wrong crc", "ef01ffff00000001000001", cosret::RECEIVE_DATA_INVALID},
        {"length past the end", "ef01ffff00000010000000", cosret::RECEIVE_DATA_INVALID},
        {"length at 65535", "ef01ffff0000ffff000000", cosret::RECEIVE_DATA_INVALID},
        {"encrypted without key", "ef01ffff00010001000000", cosret::ARGUMENTBAD},
    };
    for (const FrameReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CmdSet_SModule reply;
        reply.resetInData();
        EXPECT_EQ(frameUnwrap(nullptr, FromHex(c.frame), reply), c.expected);
    }
}

TEST(SerialModuleFrame, ModuleReplyCarriesStatusAndData) {
    const Bytes body = FromHex("00aabbcc");
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    Bytes frame = FromHex("ef01ffff00000004");
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc));

    CmdSet_SModule reply;
    reply.resetInData();
    ASSERT_EQ(frameUnwrap(nullptr, frame, reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x00);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "aabbcc");

    // The module set splits the body into status and data; the raw set returns the packet from its
    // sync bytes on, status included, and drops just the CRC once it has been checked.
    CmdSet_SModuleBin raw;
    raw.resetInData();
    ASSERT_EQ(frameUnwrap(nullptr, frame, raw), cosret::OK);
    EXPECT_EQ(ToHex(raw.m_inData.get(), raw.m_inDataLen), ToHex(frame.data(), frame.size() - 2));
}

// Too short a frame is ARGUMENTBAD for the raw set, where the module set reports invalid data. In
// the last case length 2 needs twelve bytes and eleven came.
TEST(SerialModuleFrame, RawRepliesAreCheckedAgainstTheBytesReceived) {
    const FrameReplyCase cases[] = {
        {"ten bytes", "ef01ffff000000000000", cosret::ARGUMENTBAD},
        {"wrong crc", "ef01ffff00000001000001", cosret::RECEIVE_DATA_INVALID},
        {"length past the end", "ef01ffff00000002000000", cosret::RECEIVE_DATA_INVALID},
    };
    for (const FrameReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CmdSet_SModuleBin reply;
        reply.resetInData();
        EXPECT_EQ(frameUnwrap(nullptr, FromHex(c.frame), reply), c.expected);
    }
}

// An APDU reply: the body ends with the status word.
Bytes apduFrame(const std::string& bodyHex) {
    const Bytes body = FromHex(bodyHex);
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    Bytes frame = FromHex("ef01ffff0000");
    // High byte first, body only: 11226a82 gives 0004.
    frame.push_back(static_cast<unsigned char>(body.size() >> 8));
    frame.push_back(static_cast<unsigned char>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc));
    return frame;
}

// The last two body bytes are the status word, high byte first, and what precedes them is data:
// 11226a82 splits into 1122 and 6A82. The raw APDU set keeps the status word in its data but loses
// the header, unlike the raw module set.
TEST(SerialModuleFrame, ApduRepliesEndWithTheStatusWord) {
    CmdSet_UKeyEx apdu;
    apdu.resetInData();
    ASSERT_EQ(frameUnwrap(nullptr, apduFrame("11226a82"), apdu), cosret::OK);
    EXPECT_EQ(apdu.m_sw, 0x6A82);
    EXPECT_EQ(ToHex(apdu.m_inData.get(), apdu.m_inDataLen), "1122");

    CmdSet_UKeyBin raw;
    raw.resetInData();
    ASSERT_EQ(frameUnwrap(nullptr, apduFrame("11229000"), raw), cosret::OK);
    EXPECT_EQ(ToHex(raw.m_inData.get(), raw.m_inDataLen), "11229000");

    // Eleven bytes hold a one-byte body at most: no room for a status word.
    EXPECT_EQ(frameUnwrap(nullptr, apduFrame("90"), apdu), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(frameUnwrap(nullptr, apduFrame("90"), raw), cosret::RECEIVE_DATA_INVALID);
    // A full frame for 9000 has twelve bytes. Without its last one it still reaches the
    // eleven-byte minimum, so it is the length, 2 plus ten bytes of header and CRC, that shows the
    // loss.
    Bytes cut = apduFrame("9000");
    cut.pop_back();
    EXPECT_EQ(frameUnwrap(nullptr, cut, apdu), cosret::RECEIVE_DATA_INVALID);
}

// Two bytes are far below the shortest frame, yet they pass: for a stream there is no sync, length
// or CRC to check, and judging the content is left to the caller.
TEST(SerialModuleFrame, StreamReplyIsTakenWhole) {
    const Bytes bytes = FromHex("0102");
    CmdSet_BinStream reply;
    reply.resetInData();
    ASSERT_EQ(frameUnwrap(nullptr, bytes, reply), cosret::OK);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "0102");
}

}  // namespace
