/*
 * Tests the TF card transport, which wraps a command in a 12-byte header with sequence number,
 * kind, length and checksum and writes it as one zero-filled 8192-byte block. It then reads blocks
 * until one answers its own sequence number, passing over empty, busy and stale ones up to a
 * limit. An emulated card supplies replies through a handler, while blocks queued on the link
 * beforehand are read first. The last test checks what the frame log reveals.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/protocol/ApduLog.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::cardReply;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// The TF card; it answers every command with `answer` (by default a reply that echoes
// the command's sequence number and payload).
class TFCardTest : public devicetest::FrameDeviceTest {
  protected:
    void SetUp() override {
        FrameDeviceTest::SetUp();
        // A fixed number lets tests write expected frames and matching replies out by hand.
        param.m_sequence = 0x1234;
        handler = [this](const Bytes& frame) -> std::optional<Bytes> {
            // The answer is looked up when a command arrives, so a test can change it between
            // commands without replacing the handler.
            if (answer) {
                return *answer;
            }
            // Bytes 8 and 9 of the command are its payload length, high byte first, and the
            // payload starts at byte 12. The rest of the block is zero filling, which the length
            // keeps out of the echo.
            const size_t n = static_cast<size_t>(frame[8] << 8 | frame[9]);
            return cardReply(param.m_sequence, 0,
                             Bytes(frame.begin() + 12, frame.begin() + 12 + n));
        };
    }

    // Sends the data as one stream command and returns the code unchecked; the reply is reset
    // first, so one object can serve several calls.
    COSAPI_RET stream(const Bytes& data, CmdSet_BinStream& reply) {
        CmdSet_BinStream command;
        command.compose(data.data(), data.size());
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply);
    }

    std::optional<Bytes> answer;
    BaseAPIEx_5813Talven transport;
    ProtocalParam_5813Talven param;
};

TEST_F(TFCardTest, AStreamGoesOutAsOneZeroFilledBlock) {
    CmdSet_BinStream reply;
    ASSERT_EQ(stream(hex("01020304"), reply), cosret::OK);
    const std::vector<emu::HostCall> writes = devicetest::callsIn(*link, devdir::WRITE);
    ASSERT_EQ(writes.size(), 1u);
    const Bytes& frame = writes[0].out;
    ASSERT_EQ(frame.size(), 8192u);
    // The bytes sum to 0x1E7; the low bits of its complement are FE18.
    EXPECT_EQ(ToHex(Bytes(frame.begin(), frame.begin() + 16)), "53414645123470040004fe1801020304");
    // Twelve header bytes and four of payload leave 8192 - 16 = 8176 zeros.
    EXPECT_EQ(std::count(frame.begin() + 16, frame.end(), 0), 8176);
    EXPECT_EQ(ToHex(replyData(reply)), "01020304");
}

TEST_F(TFCardTest, TheTestInterfacesKindAndTheBlockLimit) {
    ProtocalParam_5813TalvenCustom custom;
    CmdSet_BinStream command;
    // 8180 bytes and the 12-byte header fill one block exactly.
    const Bytes data = pattern(8180);
    command.compose(data.data(), data.size());
    unsigned long length = 0;
    CmdProtocal_5813Talven framing;
    // With no output buffer the framing just reports the size it needs.
    ASSERT_EQ(framing.wrapCmd(nullptr, &custom, &command, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 8192u);
    const Bytes longer = pattern(8181);
    command.compose(longer.data(), longer.size());
    ASSERT_EQ(framing.wrapCmd(nullptr, &custom, &command, nullptr, &length), cosret::OK);
    // One more byte makes 8193, which is rounded up to two blocks.
    EXPECT_EQ(length, 16384u);
    CmdSet_BinStream reply;
    // The framing can size two blocks, but the transport sends no more than one and refuses before
    // it touches the link.
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &custom, &command, &reply),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_TRUE(link->calls().empty());
    Bytes frame(8192);
    command.compose(data.data(), 4);
    // The length was last used as a result; it has to be the room in the frame again before this
    // call.
    length = frame.size();
    ASSERT_EQ(framing.wrapCmd(nullptr, &custom, &command, frame.data(), &length), cosret::OK);
    // Bytes 6 and 7 hold the kind: 7005 with this record, where the ordinary one gives 7004.
    EXPECT_EQ(ToHex(Bytes(frame.begin() + 6, frame.begin() + 8)), "7005");
}

TEST_F(TFCardTest, ABusyCardIsReadAgainUntilItAnswers) {
    // A block that is no reply and two with status 4, busy, wait ahead of the echo: three reads
    // pass over them and the fourth brings the answer.
    link->queue(hex("00000000"));
    link->queue(cardReply(0x1234, 4, {}));
    link->queue(cardReply(0x1234, 4, {}));
    CmdSet_BinStream reply;
    ASSERT_EQ(stream(hex("AA"), reply), cosret::OK);
    EXPECT_EQ(devicetest::callsIn(*link, devdir::BULK_READ).size(), 4u);
    EXPECT_EQ(ToHex(replyData(reply)), "aa");
}

TEST_F(TFCardTest, RepliesAreCheckedBeforeTheyAreRead) {
    struct Case {
        Bytes answer;
        COSAPI_RET expected;
    };
    Bytes badSum = cardReply(0x1234, 0, hex("0102"));
    // Byte 11 is the low byte of the checksum; one flipped bit is enough to refuse the reply.
    badSum[11] ^= 1;
    Bytes lying = cardReply(0x1234, 0, hex("0102"));
    // The reply now claims 64 payload bytes but carries two. The length is part of the checksum,
    // so that is wrong as well; the expected code shows that the length is checked first.
    lying[9] = 0x40;
    // The third reply ends inside its header. The others are well formed, and each card status
    // maps to a code of its own; status 4 is missing because it means read again.
    const Case cases[] = {
        {badSum, cosret::DEV_CHECKDATA_FAIL},
        {lying, cosret::RECEIVE_DATA_INVALID},
        {hex("4546415312"), cosret::RECEIVE_DATA_INVALID},
        {cardReply(0x1234, 1, {}), cosret::COMMAND_INVALID},
        {cardReply(0x1234, 2, {}), cosret::DEV_TIMEOUT},
        {cardReply(0x1234, 3, {}), cosret::COMMUNICATE_FAIL},
        {cardReply(0x1234, 5, {}), cosret::CMD_TYPE_INVALID},
        {cardReply(0x1234, 6, {}), cosret::UNKOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToHex(c.answer));
        answer = c.answer;
        CmdSet_BinStream reply;
        EXPECT_EQ(stream(hex("01"), reply), c.expected);
    }
}

TEST_F(TFCardTest, ApduRepliesEndWithTheStatusWord) {
    CmdSet_UKeyEx command;
    command.compose(0x80, 0x20, 0x00, 0x00, 0x10ul);
    CmdSet_UKeyEx reply;
    // One byte cannot hold a status word, so an APDU reply this short is invalid although its
    // frame is sound.
    answer = cardReply(0x1234, 0, hex("90"));
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::RECEIVE_DATA_INVALID);
    answer = cardReply(0x1234, 0, hex("C1C2 9000"));
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::OK);
    EXPECT_EQ(ToHex(replyData(reply)), "c1c2");
    EXPECT_EQ(reply.m_sw, 0x9000);
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::ARGUMENTBAD);
}

// The card echoes each command's sequence number: a reply with another, an earlier
// command's that came late or twice, is read past to this command's own, also one with
// no payload, which is no longer than a header.
TEST_F(TFCardTest, AReplyOfAnotherSequenceIsReadPast) {
    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0x20, 0x00, 0x00, 0x10ul);
    CmdSet_UKeyEx apduReply;
    const Bytes data = hex("01");
    CmdSet_BinStream stream;
    stream.compose(data.data(), data.size());
    CmdSet_BinStream streamReply;
    const struct {
        const char* name;
        const CmdSet* command;
        CmdSet* reply;
        Bytes own;
    } cases[] = {
        {"apdu", &apdu, &apduReply, hex("C1C2 9000")},
        {"stream", &stream, &streamReply, hex("C1C2")},
    };
    // The number before the command's own, once with a full APDU reply and once as a bare 12-byte
    // header.
    const Bytes staleReplies[] = {cardReply(0x1233, 0, hex("5555 9000")), cardReply(0x1233, 0, {})};
    for (const auto& c : cases) {
        for (const Bytes& stale : staleReplies) {
            SCOPED_TRACE(std::string(c.name) + " after " + ToHex(stale));
            // Empties the record of calls, so the two reads counted below belong to this case.
            link->clear();
            answer.reset();
            // The stale reply is queued before the handler returns the right one, so the transport
            // meets it first.
            handler = [&](const Bytes&) -> std::optional<Bytes> {
                link->queue(stale);
                return cardReply(param.m_sequence, 0, c.own);
            };
            c.reply->resetInData();
            ASSERT_EQ(
                transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, c.command, c.reply),
                cosret::OK);
            EXPECT_EQ(ToHex(replyData(*c.reply)), "c1c2");
            EXPECT_EQ(devicetest::callsIn(*link, devdir::BULK_READ).size(), 2u);
        }
    }
}

TEST_F(TFCardTest, TheLinksFailuresComeBackAsTheyAre) {
    CmdSet_BinStream reply;
    link->failNextCall(devio::DEV_BUSY);
    // The link's own code comes through untranslated, and the same holds for its timeout below,
    // which differs from the DEV_TIMEOUT that a card's status 2 gives.
    EXPECT_EQ(stream(hex("01"), reply), devio::DEV_BUSY);
    // A silent card: its read fails at once.
    handler = [](const Bytes&) { return std::nullopt; };
    EXPECT_EQ(stream(hex("01"), reply), devio::TIMEOUT);
}

// Reads that never bring a reply end after a hundred reads (about five seconds).
TEST_F(TFCardTest, AHundredBlocksWithoutReplyEndTheCommand) {
    handler = [](const Bytes&) { return std::nullopt; };
    // Blocks without a reply and busy replies take turns, so both kinds must count toward the same
    // limit. With 150 queued, the command ends by that limit while blocks are still waiting.
    for (int i = 0; i < 150; ++i) {
        link->queue(i % 2 == 0 ? hex("00000000") : cardReply(0x1234, 4, {}));
    }
    CmdSet_BinStream reply;
    EXPECT_EQ(stream(hex("01"), reply), cosret::DEV_TIMEOUT);
    EXPECT_EQ(devicetest::callsIn(*link, devdir::BULK_READ).size(), 100u);
}

// The frame log shows headers and an APDU's first four bytes, never the data behind them.
TEST(TFCardLog, LinesHideEverythingPastTheApduHeader) {
    // A reply with 13 payload bytes is cut after 12 header bytes and four more. A command with a
    // three-byte payload is shown whole, being shorter than that. Data that does not start like a
    // frame gives an empty line, so raw bytes cannot slip into the log.
    const struct {
        Bytes data;
        const char* line;
    } cases[] = {
        {cardReply(0x0102, 0, hex("0020000008 3132333435363738")),
         "4546415301020000000dfd0400200000"},
        {hex("5341464500007005000300FF 9FFF02"), "5341464500007005000300ff9fff02"},
        {hex("31323334 35363738 39303132 3334"), ""},
    };
    for (const auto& c : cases) {
        const std::string line = apduLogLine(c.data.data(), c.data.size());
        // Lowered so that the comparison does not depend on the case of the log's hex digits.
        std::string lower;
        for (char ch : line) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, which a plain char may hold.
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(lower, std::string(c.line) + "\r\n");
    }
}

}  // namespace
