/*
 * Plays a smart card behind a CCID reader and checks how BaseAPIEx_CCIDKey turns one APDU into as
 * many exchanges as the card's status words call for. A test fills `answers`, runs a command
 * through `readBinary` or `exchange`, then compares the reply with the frames that `sent` collects
 * from the link. `next` is the position in `answers` and moves on with each frame, so a test that
 * sends again with new answers has to set it back to 0.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// A card behind a reader; `answers` are its responses in turn (the last one repeats).
class CCIDTest : public devicetest::FrameDeviceTest {
  protected:
    // The base SetUp runs first, then the handler is installed. It clamps the index to the last
    // answer, which therefore repeats. `answers` must not be empty when a frame arrives: size() -
    // 1 would wrap round and the index would lie outside the vector.
    void SetUp() override {
        FrameDeviceTest::SetUp();
        handler = [this](const Bytes&) {
            const Bytes answer = answers[std::min(next, answers.size() - 1)];
            ++next;
            return answer;
        };
    }

    // The parameter record is an argument, not always the fixture's own, so that a test can pass
    // null.
    COSAPI_RET exchange(const CmdSet& command, CmdSet& reply, ProtocalParam_CCIDKey* p) {
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, nullptr, nullptr, p, &command, &reply);
    }

    // The APDU 00 B0 00 00 with Le 00, answered by `answers`.
    COSAPI_RET readBinary(CmdSet_UKey& reply) {
        CmdSet_UKey command;
        // An expected length of 0x100 is written as the single Le byte 00, which makes the frame
        // 00B0000000.
        command.compose(0x00, 0xB0, 0x00, 0x00, 0x100ul);
        return exchange(command, reply, &param);
    }

    // The outgoing bytes of each host call in order, including the commands the transport sends by
    // itself.
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const emu::HostCall& call : link->calls()) {
            out.push_back(call.out);
        }
        return out;
    }

    std::vector<Bytes> answers{hex("9000")};
    size_t next = 0;
    BaseAPIEx_CCIDKey transport;
    ProtocalParam_CCIDKey param;
};

TEST_F(CCIDTest, AWrongExpectedLengthIsSentAgainWithTheCardsLength) {
    // 6C10 means a wrong Le, with 0x10 as the right one. The transport repeats the command with
    // that Le, and the caller sees only the second reply.
    answers = {hex("6C10"), pattern(0x10), hex("9000")};
    answers[1].insert(answers[1].end(), {0x90, 0x00});
    CmdSet_UKey reply;
    ASSERT_EQ(readBinary(reply), cosret::OK);
    const std::vector<Bytes> frames = sent();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(ToHex(frames[0]), ToHex(hex("00B0000000")));
    EXPECT_EQ(ToHex(frames[1]), ToHex(hex("00B0000010")));
    EXPECT_EQ(replyData(reply), pattern(0x10));
    EXPECT_EQ(reply.m_sw, 0x9000);
}

TEST_F(CCIDTest, WaitingBytesAreFetchedUntilTheCardHasNoMore) {
    struct Case {
        std::vector<const char*> replies;
        std::vector<const char*> getResponses;
        size_t dataLength;
    };
    // Status 61NN makes the transport send 00C00000NN to fetch NN bytes. In the second case the
    // AABB that comes with the first 6110 is not part of the result: 0x10 + 0x08 gives 0x18 bytes.
    const Case cases[] = {
        {{"61 20", "*20 9000"}, {"00C0000020"}, 0x20},
        {{"AABB 61 10", "*10 61 08", "*08 9000"}, {"00C0000010", "00C0000008"}, 0x18},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty call list and its first answer; otherwise the frame count
        // and the order of the answers would carry over.
        link->clear();
        next = 0;
        answers.clear();
        Bytes expected;
        for (const char* r : c.replies) {
            if (r[0] == '*') {
                // "*NN SW": NN pattern bytes then the status word.
                const Bytes head = hex(std::string(r + 1, 2));
                // The count of bytes already expected is the second argument, 0 and then 0x10 in
                // the second case, so the pieces are not built from the same arguments.
                Bytes answer = pattern(head[0], static_cast<unsigned char>(expected.size()));
                expected.insert(expected.end(), answer.begin(), answer.end());
                const Bytes sw = hex(r + 3);
                answer.insert(answer.end(), sw.begin(), sw.end());
                answers.push_back(answer);
            } else {
                answers.push_back(hex(r));
            }
        }
        CmdSet_UKey reply;
        ASSERT_EQ(readBinary(reply), cosret::OK);
        const std::vector<Bytes> frames = sent();
        // One frame for the command itself and one for each fetch.
        ASSERT_EQ(frames.size(), c.getResponses.size() + 1);
        for (size_t i = 0; i < c.getResponses.size(); ++i) {
            EXPECT_EQ(ToHex(frames[i + 1]), ToHex(hex(c.getResponses[i])));
        }
        EXPECT_EQ(reply.m_inDataLen, c.dataLength);
        EXPECT_EQ(replyData(reply), expected);
        EXPECT_EQ(reply.m_sw, 0x9000);
    }
}

TEST_F(CCIDTest, ACardThatAnnouncesBytesForeverIsGivenUp) {
    // The single answer repeats, so each fetch is told that more bytes wait. The transport stops
    // after kMaxResponseRounds fetches; the first command makes the one extra frame.
    answers = {hex("6100")};
    CmdSet_UKey reply;
    EXPECT_EQ(readBinary(reply), cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(sent().size(), BaseAPIEx_CCIDKey::kMaxResponseRounds + 1);
}

TEST_F(CCIDTest, ShortRepliesAndFailuresOfTheLink) {
    // One byte cannot hold the two-byte status word.
    answers = {hex("90")};
    CmdSet_UKey reply;
    EXPECT_EQ(readBinary(reply), cosret::RECEIVE_DATA_INVALID);
    answers = {hex("6105"), hex("01")};
    // `next` is already 1 here. Without the reset the card would start with 01 and the fetch after
    // 6105 would not be reached.
    next = 0;
    EXPECT_EQ(readBinary(reply), cosret::RECEIVE_DATA_INVALID);
    // A silent card: the I/O layer's own code comes back, not a converted one.
    handler = [](const Bytes&) { return std::nullopt; };
    EXPECT_EQ(readBinary(reply), devio::TIMEOUT);
}

TEST_F(CCIDTest, TheApduSetsNeedAParameterRecordAndStreamsDoNot) {
    const Bytes data = pattern(9);
    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0x10, 0x00, 0x00, data.data(), 9ul);
    CmdSet_UKeyEx apduReply;
    EXPECT_EQ(exchange(apdu, apduReply, nullptr), cosret::ARGUMENTBAD);
    // The missing record is noticed before anything goes out.
    EXPECT_TRUE(sent().empty());
    answers = {hex("0102 9000")};
    CmdSet_BinStream stream;
    stream.compose(data.data(), data.size());
    CmdSet_BinStream streamReply;
    ASSERT_EQ(exchange(stream, streamReply, nullptr), cosret::OK);
    EXPECT_EQ(sent().back(), data);
    // A stream's reply is not split: the 9000 stays in the data.
    EXPECT_EQ(ToHex(replyData(streamReply)), "01029000");
    CmdSet_SModule other;
    EXPECT_EQ(exchange(other, streamReply, &param), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &streamReply),
              cosret::NOT_SUPPORTED);
}

TEST_F(CCIDTest, TheResetHandsBackTheAnswerToReset) {
    unsigned char atr[32] = {};
    // Goes in as the room in `atr` and comes back as the number of bytes written, 4 for the answer
    // below.
    unsigned long length = sizeof(atr);
    // With no answer to reset set on the link, the reset reports DEV_FUNC_INVALID.
    EXPECT_EQ(transport.resetReader(device(), &ctx, atr, &length), devio::DEV_FUNC_INVALID);
    link->setAnswerToReset(hex("3B 8F 80 01"));
    ASSERT_EQ(transport.resetReader(device(), &ctx, atr, &length), devio::OK);
    EXPECT_EQ(ToHex(Bytes(atr, atr + length)), "3b8f8001");
}

}  // namespace
