/*
 * Runs the SPI key transport over an emulated serial line whose far end answers with scripted
 * bytes. A command is framed as prefix, two-byte length and body; for the reply the transport
 * hunts through incoming bytes for the same prefix, then reads length and body. The tests cover
 * framing, resynchronising after noise, refusal of malformed replies, bounded waiting, and the
 * wiping of secrets from buffers and freed memory. Tests change the key's behaviour by replacing
 * the firmware's reply function before they send.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "tests/support/FreedBlocks.h"
#include "tests/unit/transport/DeviceTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using serialtest::Bytes;
using serialtest::ToHex;

// The key's end of the byte stream: every write is one packet, answered by `reply`
// (none: silence).
class HuntingSPIKeyFirmware : public emu::SerialFirmware {
  public:
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        if (reply) {
            replies.push_back(reply(input));
        }
        // Emptied whether or not a reply was given, so a silent key does not keep an old command
        // in front of the next one.
        input.clear();
    }

    std::function<Bytes(const Bytes&)> reply;
};

// A reply packet of the key.
Bytes packet(const Bytes& body) {
    // Five prefix bytes, the body length high byte first, then the body: 9000 becomes 564E524BC0
    // 0002 9000. Bodies must stay below 0x10000 bytes, since just the low 16 bits of the size are
    // written.
    Bytes out = hex("564E524BC0");
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

class SPIKeyTest : public serialtest::SerialTest<HuntingSPIKeyFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        param.m_pollInterval = 0;
        // A default answer of one data byte and status 9000, so a test that does not care about
        // the reply can call apdu() at once.
        answerWith(hex("AB 9000"));
    }

    // The key answers every command with `body` in a packet, behind `noise`.
    void answerWith(const Bytes& body, const Bytes& noise = {}) {
        // Body and noise are captured by value because the function runs later, when the arguments
        // of this call are gone.
        firmware.reply = [body, noise](const Bytes&) {
            Bytes out = noise;
            const Bytes p = packet(body);
            out.insert(out.end(), p.begin(), p.end());
            return out;
        };
    }

    // Sends a fixed APDU with four data bytes and hands the return code back unchecked, so that
    // tests of failures can use it too. The reply is reset here and may be reused between calls.
    COSAPI_RET apdu(CmdSet_UKeyEx& reply) {
        const Bytes data = hex("11223344");
        CmdSet_UKeyEx command;
        command.compose(0x80, 0xCA, 0x00, 0x00, data.data(), 4ul);
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply);
    }

    BaseAPIEx_SPIKey transport;
    ProtocalParam_SPIKey param;
};

// The packets go out from and come in to the transport's own buffers, the same for
// every command.
TEST_F(SPIKeyTest, ThePacketsPassThroughTheTransportsOwnBuffers) {
    // The addresses are taken before the first command, so a buffer replaced by either of the two
    // exchanges would show.
    const unsigned char* out = transport.m_outBuffer.get();
    const unsigned char* in = transport.m_inBuffer.get();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    CmdSet_UKeyEx reply;
    ASSERT_EQ(apdu(reply), cosret::OK);
    answerWith(hex("CDEF 9000"));
    ASSERT_EQ(apdu(reply), cosret::OK);
    EXPECT_EQ(transport.m_outBuffer.get(), out);
    EXPECT_EQ(transport.m_inBuffer.get(), in);
    const Bytes written = line->writes().back();
    // The buffers hold whole packets, prefix and length included, from their first byte on.
    EXPECT_EQ(Bytes(out, out + written.size()), written);
    const Bytes read = packet(hex("CDEF 9000"));
    EXPECT_EQ(Bytes(in, in + read.size()), read);
}

// The buffers keep the last command (a PIN) and reply (a deciphered result) until the
// transport ends, and then leave neither behind.
TEST_F(SPIKeyTest, ItsBuffersAreWipedBeforeTheyAreFreed) {
    const Bytes secret = pattern(24, 0x5E);
    Bytes answer = secret;
    // The status word goes behind the secret; the transport splits it off, so the reply's data
    // equals the secret again.
    answer.insert(answer.end(), {0x90, 0x00});
    answerWith(answer);
    // A transport of its own on the heap, so the test decides when it ends; the fixture's lives
    // until after the test body.
    auto spi = std::make_unique<BaseAPIEx_SPIKey>();
    CmdSet_UKeyEx command;
    command.compose(0x80, 0x20, 0x00, 0x00, secret.data(), secret.size());
    {
        // The reply holds a copy of the secret too. This scope ends it before the watch starts, so
        // its memory is not mistaken for the transport's.
        CmdSet_UKeyEx reply;
        reply.resetInData();
        ASSERT_EQ(spi->sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
                  cosret::OK);
        ASSERT_EQ(replyData(reply), secret);
    }
    // Started just before the transport goes. The command, the answer and the firmware's copy are
    // still alive when the count is taken, so their blocks do not enter it.
    testsupport::FreedBlockWatch watch(secret);
    spi.reset();
    EXPECT_EQ(watch.holding(), 0u);
}

// A command's packet carries its PIN or key: framing it, whether the record takes it or
// refuses it, leaves the command in none of the memory the framing frees.
TEST(SPIKeyFraming, LeavesTheCommandInNoBlockItFrees) {
    const Bytes secret = pattern(24, 0x5E);
    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0x20, 0x00, 0x00, secret.data(), secret.size());
    CmdSet_UKeyEx apduWithLe;
    apduWithLe.compose(0x80, 0x20, 0x00, 0x00, secret.data(), secret.size(), 0x100ul);
    CmdSet_BinStream stream;
    stream.compose(secret.data(), secret.size());
    ProtocalParam_SPIKey record;
    // The last case passes no record and must fail, which covers the refusing path as well as the
    // three that succeed.
    struct {
        const char* name;
        const CmdSet* command;
        ProtocalParam_SPIKey* record;
        COSAPI_RET expected;
    } const cases[] = {
        {"apdu", &apdu, &record, cosret::OK},
        {"apdu with Le after its data", &apduWithLe, &record, cosret::OK},
        {"stream", &stream, &record, cosret::OK},
        {"no record", &apdu, nullptr, cosret::ARGUMENTBAD},
    };
    CmdProtocal_SPIKey framing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packet(64);
        // Goes in as the room in the packet and comes back as the bytes used, so it is set afresh
        // for each case.
        unsigned long length = packet.size();
        // Declared after the packet and so destroyed before it: the packet, which rightly holds
        // the secret, is freed when this watch is over.
        testsupport::FreedBlockWatch watch(secret);
        ASSERT_EQ(framing.wrapCmd(nullptr, c.record, c.command, packet.data(), &length),
                  c.expected);
        EXPECT_EQ(watch.holding(), 0u);
        if (c.expected == cosret::OK) {
            const auto end = packet.begin() + length;
            // The secret must be in the finished packet; otherwise a count of zero above would
            // prove nothing about the framing.
            EXPECT_NE(std::search(packet.begin(), end, secret.begin(), secret.end()), end);
        }
    }
}

TEST_F(SPIKeyTest, AnApduGoesOutAsOnePacket) {
    CmdSet_UKeyEx reply;
    ASSERT_EQ(apdu(reply), cosret::OK);
    ASSERT_EQ(line->writes().size(), 1u);
    // Seven APDU bytes behind the prefix and their length: 14 bytes in all.
    CmdSet_UKeyEx command;
    // No data and an expected length of 0x100: the header 80CA0000, a zero byte and the two-byte
    // length 0100 make the seven bytes.
    command.compose(0x80, 0xCA, 0x00, 0x00, 0x100ul);
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::OK);
    // Index 1, because the first command of this test is still recorded at index 0.
    EXPECT_EQ(line->writes()[1], hex("564E524BC0 0007 80CA0000000100"));
    EXPECT_EQ(ToHex(replyData(reply)), "ab");
    EXPECT_EQ(reply.m_sw, 0x9000);
}

TEST_F(SPIKeyTest, NoiseAndBrokenPrefixesAreDroppedByteByByte) {
    // "VN" then the packet: the V that breaks the match is dropped, not taken as a start,
    // so the packet's own prefix is lost and the key runs dry.
    answerWith(hex("CD 6A82"), hex("564E"));
    CmdSet_UKeyEx reply;
    ASSERT_EQ(apdu(reply), cosret::DEV_TIMEOUT);
    // Drops what the failed hunt left on the line, so the second part starts from a quiet one.
    line->clear();
    // Both broken prefixes end in 00 here. Dropping that byte loses nothing of the real packet,
    // and the match starts again cleanly at its first byte.
    answerWith(hex("CD 6A82"), hex("00 FF 564E 00 564E524B 00"));
    ASSERT_EQ(apdu(reply), cosret::OK);
    EXPECT_EQ(ToHex(replyData(reply)), "cd");
    // A status other than 9000 is the card's answer, not a transport error: the call returned OK.
    EXPECT_EQ(reply.m_sw, 0x6A82);
}

TEST_F(SPIKeyTest, ShortAndLyingRepliesAreRefused) {
    // In order: a body too short for a status word, a packet that ends inside its length field, a
    // length of 16 with two bytes behind it, and the largest length, 65535, with two bytes behind
    // it.
    const struct {
        Bytes raw;
        COSAPI_RET expected;
    } cases[] = {
        {packet(hex("90")), cosret::RECEIVE_DATA_INVALID},
        {hex("564E524BC0 00"), cosret::RECEIVE_DATA_INVALID},
        {hex("564E524BC0 0010 9000"), cosret::RECEIVE_DATA_INVALID},
        {hex("564E524BC0 FFFF 9000"), cosret::RECEIVE_DATA_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToHex(c.raw));
        // Bytes left over from the previous case could otherwise be hunted through as part of this
        // one's reply.
        line->clear();
        firmware.reply = [&c](const Bytes&) { return c.raw; };
        CmdSet_UKeyEx reply;
        EXPECT_EQ(apdu(reply), c.expected);
    }
}

TEST_F(SPIKeyTest, WaitsOnASilentOrChatteringKeyAreBounded) {
    // Without a timeout of the record, endless noise ends after a bound of reads.
    param.m_timeout = 0;
    // 0x56 is the first prefix byte, so the match keeps starting and breaking. Ten bytes more than
    // the bound allows are supplied, so the hunt ends by its count of reads and not because the
    // line ran dry.
    firmware.reply = [](const Bytes&) { return Bytes(BaseAPIEx_SPIKey::kMaxHuntReads + 10, 0x56); };
    CmdSet_UKeyEx reply;
    EXPECT_EQ(apdu(reply), cosret::DEV_TIMEOUT);
    // The quiet line found first, before the command.
    EXPECT_EQ(line->reads().size(), 1 + BaseAPIEx_SPIKey::kMaxHuntReads);
    firmware.reply = nullptr;
    // Clears the noise not yet read and the recorded calls; the count of writes below is for the
    // silent key alone.
    line->clear();
    EXPECT_EQ(apdu(reply), cosret::DEV_TIMEOUT);
    // Silence does not make the transport send the command again.
    EXPECT_EQ(line->writes().size(), 1u);
}

TEST_F(SPIKeyTest, StreamsNeedTheirBytesAndARecord) {
    const Bytes data = pattern(20);
    CmdSet_BinStream command;
    command.compose(data.data(), data.size());
    CmdSet_BinStream reply;
    reply.resetInData();
    answerWith(hex("0102"));
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::OK);
    // A stream reply has no status word to split off, so both bytes come back as data.
    EXPECT_EQ(ToHex(replyData(reply)), "0102");
    // The stream's 20 bytes are length 0014 in the packet.
    Bytes expected = hex("564E524BC00014");
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(line->writes().back(), expected);
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::ARGUMENTBAD);
    // Nothing was composed, so there is no byte to frame.
    CmdSet_BinStream empty;
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &empty),
              cosret::ARGUMENTBAD);
    CmdSet_SModule other;
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &other),
              cosret::CMDSET_NOT_SUPPORT);
}

// A prefix cut off by the end of the data also returns OK, with the count of bytes matched so far.
// Callers must compare that count with the prefix length: 564E at the end gives position 2 and
// count 2, a full match gives count 5.
TEST(SPIKeyHeaderSearch, FindsTheFirstFullOrTrailingMatch) {
    const Bytes prefix = hex("564E524BC0");
    const struct {
        const char* data;
        COSAPI_RET expected;
        unsigned long position;
        unsigned long count;
    } cases[] = {
        {"00 564E524BC0 00", cosret::OK, 1, 5},
        {"00 11 564E", cosret::OK, 2, 2},
        {"00 11 22", cosret::DEV_DATA_NOT_FOUND, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes data = hex(c.data);
        // Both start at 0, so the case without a match holds whether the search writes them or
        // leaves them alone.
        unsigned long position = 0;
        unsigned long count = 0;
        EXPECT_EQ(BaseAPIEx_SPIKey::input_header_search(prefix.data(), prefix.size(), data.data(),
                                                        data.size(), &position, &count),
                  c.expected);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(count, c.count);
    }
    // A prefix of length zero, here with null result pointers as well, is refused instead of
    // matching everywhere.
    EXPECT_EQ(
        BaseAPIEx_SPIKey::input_header_search(prefix.data(), 0, prefix.data(), 5, nullptr, nullptr),
        cosret::ARGUMENTBAD);
}

}  // namespace
