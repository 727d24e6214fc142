/*
 * Checks two serial transports: one that frames commands and replies as text lines, and one that
 * passes byte streams through unframed. The line format is first tested alone, by wrapping a
 * command into a frame and unwrapping a reply string with no device involved. The fixture tests
 * then run whole exchanges against emulated firmware and compare the results, the bytes written
 * and the sizes of the reads. A reply set must have its room set before a read, because
 * m_inDataLen is the capacity going in and the data length coming out.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "emulator/serial/SerialPassThroughFirmware.h"
#include "emulator/serial/SerialTextFirmware.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using namespace serialtest;

// The pointer handed to compose is not null even for empty text, so an empty command stays
// distinct from one that was never composed.
template <class Set>
COSAPI_RET wrapLine(const std::string& text, Bytes& frame) {
    Set command;
    command.compose(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return wrapWith<CmdProtocal_SerialKXD>(command, frame);
}

COSAPI_RET unwrapLine(const std::string& line, CmdSet& reply) {
    return unwrapWith<CmdProtocal_SerialKXD>(FromText(line), reply);
}

TEST(SerialTextLine, CommandsAreLines) {
    Bytes frame;
    ASSERT_EQ(wrapLine<CmdSet_KXDTextCmd>("AT", frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "5541540a");
    // Binary commands travel as two uppercase hex digits per byte, so 01 AB becomes the four
    // characters 01AB between the U and the newline.
    ASSERT_EQ(wrapLine<CmdSet_KXDBinCmd>(std::string("\x01\xAB", 2), frame), cosret::OK);
    EXPECT_EQ(frame, FromText("U01AB\n"));
    ASSERT_EQ(wrapLine<CmdSet_KXDTextCmd>("", frame), cosret::OK);
    EXPECT_EQ(frame, FromText("U\n"));
    // Never composed, so there is nothing to frame. An empty text command is still a valid line,
    // while an empty binary command is refused like this one.
    CmdSet_KXDTextCmd missing;
    EXPECT_EQ(wrapWith<CmdProtocal_SerialKXD>(missing, frame), cosret::ARGUMENTBAD);
    EXPECT_EQ(wrapLine<CmdSet_KXDBinCmd>("", frame), cosret::ARGUMENTBAD);
    CmdSet_Merrow other;
    EXPECT_EQ(wrapWith<CmdProtocal_SerialKXD>(other, frame), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(unwrapLine("U9000\n", other), cosret::CMDSET_NOT_SUPPORT);
}

TEST(SerialTextLine, RepliesEndWithTheStatusWord) {
    // Between U and the newline, the last four hex digits are the status word and those before
    // them are data: ab01cd9000 gives AB 01 CD and 0x9000. Lowercase digits are accepted. A status
    // such as 6A82 still unwraps as OK, so callers must look at m_sw themselves. Too few digits,
    // an odd count, a carriage return, a wrong first letter or a missing newline refuse the line.
    const struct {
        const char* line;
        COSAPI_RET expected;
        unsigned short sw;
        const char* data;
    } cases[] = {
        {"U9000\n", cosret::OK, 0x9000, ""},
        {"U6A82\n", cosret::OK, 0x6A82, ""},
        {"Uab01cd9000\n", cosret::OK, 0x9000, "ab01cd"},
        {"U12\n", cosret::ARGUMENTBAD, 0, ""},
        {"U1234\r\n", cosret::ARGUMENTBAD, 0, ""},
        {"U90001\n", cosret::ARGUMENTBAD, 0, ""},
        {"U90G0\n", cosret::ARGUMENTBAD, 0, ""},
        {"X9000\n", cosret::ARGUMENTBAD, 0, ""},
        {"U9000", cosret::ARGUMENTBAD, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CmdSet_KXDBinCmd reply;
        reply.resetInData();
        ASSERT_EQ(unwrapLine(c.line, reply), c.expected);
        if (c.expected == cosret::OK) {
            EXPECT_EQ(reply.m_sw, c.sw);
            EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), c.data);
        }
    }
}

TEST(SerialTextLine, NulAmongTheDigitsIsNoDigit) {
    CmdSet_KXDTextCmd reply;
    reply.resetInData();
    // The explicit length of 11 keeps the bytes behind the NUL, where a plain literal would end
    // the string. The literal is split because the zeros that follow would otherwise be read as
    // part of the octal escape.
    EXPECT_EQ(unwrapLine(std::string("U9000\0"
                                     "0000\n",
                                     11),
                         reply),
              cosret::ARGUMENTBAD);
}

TEST(SerialTextLine, ReplyDataLongerThanTheRoomIsRefused) {
    CmdSet_KXDTextCmd reply;
    reply.resetInData();
    // Room for one byte, while 1122 decodes to two. The status word is still delivered with the
    // error.
    reply.m_inDataLen = 1;
    EXPECT_EQ(unwrapLine("U11229000\n", reply), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(reply.m_sw, 0x9000);
}

using SerialTextTransport = SerialTest<emu::SerialTextFirmware>;

TEST_F(SerialTextTransport, LineOutAndLineBackByteByByte) {
    // The handler sees the line without its U and newline, and returns data followed by the two
    // status bytes.
    firmware.setHandler([](const std::string& line) {
        return line == "AT" ? Bytes{0x4F, 0x4B, 0x90, 0x00} : Bytes{0x6D, 0x00};
    });
    BaseAPIEx_SerialKXD transport;
    const std::string text = "AT";
    CmdSet_KXDTextCmd command;
    command.compose(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    CmdSet_KXDTextCmd reply;
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    EXPECT_EQ(firmware.lines(), std::vector<std::string>{"AT"});
    EXPECT_EQ(reply.m_sw, 0x9000);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "4f4b");
    // The line found quiet first; then "U4F4B9000\n": ten reads of one byte.
    EXPECT_EQ(line->reads(), afterDrop(1, std::vector<size_t>(10, 1)));
}

TEST_F(SerialTextTransport, LineWithoutEndCostsOneBufferOfReads) {
    // Ten bytes more than the reader will take, so the read ends at its limit and not because the
    // line ran dry. The result is therefore invalid data, not a timeout.
    line->sendRaw(Bytes(102400 + 10, 'A'));
    BaseAPIEx_SerialKXD transport;
    CmdSet_KXDBinCmd reply;
    reply.resetInData();
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, nullptr, &reply),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(line->reads().size(), 102400u);
}

TEST_F(SerialTextTransport, SilentLoaderTimesOut) {
    firmware.setHandler([](const std::string&) { return std::nullopt; });
    BaseAPIEx_SerialKXD transport;
    const unsigned char bytes[] = {0x01};
    CmdSet_KXDBinCmd command;
    command.compose(bytes, sizeof(bytes));
    CmdSet_KXDBinCmd reply;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::DEV_TIMEOUT);
    // A single entry shows that the command was not resent after the timeout.
    EXPECT_EQ(firmware.lines(), std::vector<std::string>{"01"});
}

using SerialPassThrough = SerialTest<emu::SerialPassThroughFirmware>;

TEST_F(SerialPassThrough, BytesOutAndOneBlockBack) {
    const Bytes bytes = FromHex("0102030405");
    BaseAPIEx_SerialSimple transport;
    CmdSet_BinStream command;
    command.compose(bytes.data(), bytes.size());
    CmdSet_BinStream reply;
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    EXPECT_EQ(line->writes(), std::vector<Bytes>{bytes});
    // After the line is found quiet, the read asks for all the reply set can hold and
    // takes what came.
    EXPECT_EQ(line->reads(), afterDrop(protocol::kWorkBufferSize, {CmdSet::kInDataSize}));
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "0102030405");

    line->clear();
    // The first exchange left 5 here. Setting 3 makes the next read ask for three bytes, so the
    // reply holds 010203 out of the five echoed.
    reply.m_inDataLen = 3;
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    EXPECT_EQ(line->reads(), afterDrop(protocol::kWorkBufferSize, {3}));
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "010203");
}

TEST_F(SerialPassThrough, OnlyStreamsPass) {
    BaseAPIEx_SerialSimple transport;
    CmdSet_Merrow command;
    CmdSet_BinStream reply;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::CMDSET_NOT_SUPPORT);
    // The set type is refused before anything is written to the line.
    EXPECT_EQ(writes(), 0u);
}

}  // namespace
