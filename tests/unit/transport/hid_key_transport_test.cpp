/*
 * Tests how the HID transport cuts a frame into fixed-size reports, joins the reply from the
 * device's reports and gives up on bad ones. A test usually sends a frame with stream or
 * sendCommand; the emulated link records the host's calls and hands out the reply reports, which
 * come from the firmware through handler or are queued by the test itself. The recorded calls and
 * the number of reports still queued then show what the transport wrote and how far it read. Loops
 * over several cases clear the link first, so that calls and leftover reports of one case do not
 * count in the next.
 */
#include <gtest/gtest.h>

#include "emulator/devices/FrameFirmware.h"
#include "tests/unit/transport/HidTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;
using devicetest::pattern;
using devicetest::ToHex;
using hidtest::HidLegacyTest;
using hidtest::HidTest;

// Head bytes and frame bytes of each report, as the report rules lay them out.
struct ReportPlan {
    const char* head;
    size_t count;
};

// Builds the reports a plan describes by walking through the frame: each step takes its count of
// bytes from where the last one stopped, and zeros fill the report up to size. The counts must not
// add up to more than the frame holds, since the copy is not bounds-checked.
std::vector<Bytes> plannedReports(const std::vector<ReportPlan>& plan, const Bytes& frame,
                                  size_t size) {
    std::vector<Bytes> reports;
    size_t at = 0;
    for (const ReportPlan& step : plan) {
        Bytes report = hex(step.head);
        report.insert(report.end(), frame.begin() + at, frame.begin() + at + step.count);
        report.resize(size, 0);
        reports.push_back(report);
        at += step.count;
    }
    return reports;
}

// The counts in plan add up to frameLength.
struct SplitCase {
    size_t frameLength;
    std::vector<ReportPlan> plan;
};

void expectReports(const emu::MessageDevice& link, const std::vector<Bytes>& expected) {
    const std::vector<emu::HostCall> writes = callsIn(link, devdir::WRITE);
    // The sizes must agree before expected is indexed. A failed assertion leaves only this helper,
    // and the calling test runs on.
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ToHex(writes[i].out), ToHex(expected[i]));
        // Only the write that opens a frame carries operation 5; the reports that continue it
        // carry 0.
        EXPECT_EQ(writes[i].control.operation, i == 0 ? 5u : 0u);
        EXPECT_FALSE(writes[i].read);
    }
}

TEST_F(HidTest, FramesGoOutInReportsAndComeBackJoined) {
    // The first head takes 7 bytes (prefix, channel, big-endian length) and leaves 57 of 64 for
    // the frame; a further head takes 5 (prefix, counter from 00) and leaves 59. So 200 bytes
    // split into 57 + 59 + 59 + 25, and 58 is the shortest frame that needs a second report. An
    // empty frame still sends its head.
    const SplitCase cases[] = {
        {57, {{"564E524B C0 0039", 57}}},
        {58, {{"564E524B C0 003A", 57}, {"564E524B 00", 1}}},
        {200,
         {{"564E524B C0 00C8", 57}, {"564E524B 00", 59}, {"564E524B 01", 59}, {"564E524B 02", 25}}},
        {0, {{"564E524B C0 0000", 0}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.frameLength);
        link->clear();
        BaseAPIEx_HIDKey transport;
        ProtocalParam_HIDKey param;
        const Bytes frame = pattern(c.frameLength);
        Bytes answer;
        ASSERT_EQ(stream(transport, param, frame, &answer), cosret::OK);
        EXPECT_EQ(answer, frame);
        expectReports(*link, plannedReports(c.plan, frame, 64));
        // Nothing may stay queued, so the report that trails the reply has been read too.
        EXPECT_EQ(link->queued(), 0u);
    }
}

TEST_F(HidLegacyTest, LegacyReportsHoldTwoHundredFiftyOneFrameBytes) {
    // The first head is 3 bytes here, F1 and the length, so 3 + 251 fills 254 of the 255 bytes.
    // Byte 252 of a frame opens a second report.
    const SplitCase cases[] = {
        {251, {{"F1 00FB", 251}}},
        {252, {{"F1 00FC", 251}, {"F1 00", 1}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.frameLength);
        link->clear();
        BaseAPIEx_HIDKey transport;
        ProtocalParam_HIDLegacyKey param;
        const Bytes frame = pattern(c.frameLength);
        Bytes answer;
        ASSERT_EQ(stream(transport, param, frame, &answer), cosret::OK);
        EXPECT_EQ(answer, frame);
        const std::vector<Bytes> expected = plannedReports(c.plan, frame, 255);
        expectReports(*link, expected);
        // The first report ends with the one byte its frame bytes leave free.
        EXPECT_EQ(expected[0][254], 0);
    }
}

TEST_F(HidTest, RepliesAreJoinedFromTheDevicesReports) {
    // With no answer from the handler, the reports queued below are the only reply.
    handler = [](const Bytes&) { return std::nullopt; };
    const Bytes reply = pattern(58, 40);
    Bytes further = hex("564E524B 00");
    further.push_back(reply[57]);
    further.resize(64, 0xEE);  // what follows the reply's bytes is not read
    // The announced length 003A is 58: 57 bytes come from the first report and one from the
    // second. The third, a bare prefix with zeros, is the trailer.
    link->queueAtNextWrite({plannedReports({{"564E524B C0 003A", 57}}, reply, 64)[0], further,
                            plannedReports({{"564E524B", 0}}, reply, 64)[0]});
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    Bytes answer;
    ASSERT_EQ(stream(transport, param, hex("01"), &answer), cosret::OK);
    EXPECT_EQ(answer, reply);
    EXPECT_EQ(link->queued(), 0u);
}

TEST_F(HidTest, EmptyReadsAndReportsOfOtherChannelsAreSkipped) {
    // The byte after the prefix is D0 instead of C0, which alone marks the report as another
    // channel's. Its length and data look valid, so they would be taken for the reply if the
    // channel were not compared.
    Bytes otherChannel = hex("564E524B D0 0003 AABBCC");
    otherChannel.resize(64, 0);
    firmware.sendBefore({Bytes{}, otherChannel, Bytes{}});
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    const Bytes frame = pattern(10);
    Bytes answer;
    ASSERT_EQ(stream(transport, param, frame, &answer), cosret::OK);
    EXPECT_EQ(answer, frame);
    // The report written; three skipped, the reply, the trailer.
    EXPECT_EQ(devicetest::exchangeCalls(*link).size(), 1u + 5u);
}

TEST_F(HidTest, AReportWithAForeignPrefixEndsTheRead) {
    handler = [](const Bytes&) { return std::nullopt; };
    // Announces 0x50 = 80 bytes, more than the 57 in this report, so the transport has to read a
    // further one. That puts the wrong prefix, 58 instead of 56, in a continuation; the other case
    // has it in the opening report.
    Bytes first = hex("564E524B C0 0050");
    first.resize(64, 0x11);
    const std::vector<std::vector<Bytes>> replies = {
        {hex("584E524B C0 0003 AABBCC")},
        {first, hex("584E524B 00 11 22")},
    };
    for (const std::vector<Bytes>& reports : replies) {
        SCOPED_TRACE(reports.size());
        link->clear();
        link->queueAtNextWrite(reports);
        BaseAPIEx_HIDKey transport;
        ProtocalParam_HIDKey param;
        EXPECT_EQ(stream(transport, param, hex("01")), cosret::NOT_SUPPORTED);
    }
}

// Pairs a parameter record with a transport setting, to show which of the two decides about the
// trailer.
struct TrailerCase {
    bool md418;
    int overrideValue;  // -1: the transport keeps the record's value
    bool trailerRead;
};

TEST_F(HidTest, TheReportAfterTheReplyIsReadOnlyWhenAsked) {
    const TrailerCase cases[] = {
        {false, -1, true},
        {true, -1, false},
        {false, 0, false},
        {true, 1, true},
    };
    for (const TrailerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.md418 << " " << c.overrideValue);
        link->clear();
        ProtocalParam_HIDKey keyParam;
        ProtocalParam_MD418 lockParam;
        // Binds to the chosen record itself through its base type, so the check of m_readTrailer
        // below sees what the exchange left in it.
        ProtocalParam_HIDKey& param = c.md418 ? lockParam : keyParam;
        std::unique_ptr<BaseAPIEx_HIDKey> transport =
            c.overrideValue < 0
                ? std::make_unique<BaseAPIEx_HIDKey>()
                : std::make_unique<BaseAPIEx_HIDKey>(static_cast<unsigned char>(c.overrideValue));
        ASSERT_EQ(stream(*transport, param, pattern(5)), cosret::OK);
        // An override given to the constructor ends up in the caller's record; without one the
        // record keeps its own value, 1 for the HID key and 0 for MD418.
        EXPECT_EQ(param.m_readTrailer, c.trailerRead ? 1 : 0);
        // The device always sends one; when it is not read it is still waiting.
        EXPECT_EQ(link->queued(), c.trailerRead ? 0u : 1u);
    }
}

TEST_F(HidTest, AReplyThatLiesAboutItsLengthIsRefused) {
    handler = [](const Bytes& frame) { return frame; };
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    // More than the reports carry: the trailer passes for data, then nothing comes.
    firmware.announceLength(300);
    EXPECT_EQ(stream(transport, param, pattern(10)), cosret::DEV_TIMEOUT);

    // More than the caller's buffer holds.
    link->clear();
    const Bytes frame = pattern(100);
    // The halves are called directly because the test needs to choose the size of the reply buffer
    // itself.
    ASSERT_EQ(transport.write_report(device(), &ctx, &param, frame.data(), frame.size()),
              cosret::OK);
    unsigned char small[16];
    unsigned long length = sizeof(small);
    EXPECT_EQ(transport.read_report(device(), &ctx, &param, small, &length),
              cosret::BUFFER_TOO_SMALL);
    // The refusal leaves the caller's length as it was and does not report the size needed.
    EXPECT_EQ(length, sizeof(small));

    // Fewer than the reports carry: the rest is not part of the reply.
    link->clear();
    firmware.announceLength(4);
    Bytes answer;
    ASSERT_EQ(stream(transport, param, pattern(10), &answer), cosret::OK);
    EXPECT_EQ(answer, pattern(4));
}

TEST_F(HidTest, ADeviceThatSendsNothingUsefulIsGivenUp) {
    handler = [](const Bytes&) { return std::nullopt; };
    Bytes otherChannel = hex("564E524B D0 0001 AA");
    otherChannel.resize(64, 0);
    // Announces 0x64 = 100 bytes and brings 57, so 43 stay outstanding however many empty reports
    // follow.
    Bytes first = hex("564E524B C0 0064");
    first.resize(64, 0x22);
    const std::vector<std::pair<Bytes, Bytes>> noise = {
        {Bytes{}, otherChannel},      // reports of another channel, never the reply
        {first, hex("564E524B 00")},  // further reports that carry no data
    };
    for (const auto& [opening, endless] : noise) {
        link->clear();
        // Far more reports than the transport should accept, so that its own limit ends the read
        // and not an empty queue.
        std::vector<Bytes> reports(3000, endless);
        if (!opening.empty()) {
            reports.insert(reports.begin(), opening);
        }
        link->queueAtNextWrite(reports);
        BaseAPIEx_HIDKey transport;
        ProtocalParam_HIDKey param;
        EXPECT_EQ(stream(transport, param, hex("01")), cosret::COMMUNICATE_FAIL);
        // With more than 1000 reports left, at most 2000 were read. The bound is loose on purpose
        // and does not pin the exact limit.
        EXPECT_GT(link->queued(), 1000u);
    }
}

TEST_F(HidTest, ModulePacketsTravelPlainAndUnderTheChannelKey) {
    devicetest::SharedKey key;
    Bytes seen;
    handler = emu::modulePacketAnswers(
        [&](const Bytes& body) {
            // Keeps the body as the module sees it, so the comparison below also proves that a
            // packet sent under the key was decrypted properly.
            seen = body;
            // The reply is a status byte of 0 followed by the body reversed; a plain echo could
            // not be told from the command coming back.
            Bytes reply{0x00};
            reply.insert(reply.end(), body.rbegin(), body.rend());
            return reply;
        },
        key.device);
    const Bytes data = pattern(30);
    for (const CmdCryptParam* crypt :
         std::initializer_list<const CmdCryptParam*>{nullptr, &key.host}) {
        SCOPED_TRACE(crypt != nullptr);
        link->clear();
        BaseAPIEx_HIDKey transport;
        ProtocalParam_HIDKey param;
        CmdSet_SModule command;
        ASSERT_EQ(command.compose(0x35, data.data(), data.size()), cosret::OK);
        CmdSet_SModule reply;
        reply.resetInData();
        ASSERT_EQ(transport.sendCommand(device(), &ctx, crypt, nullptr, &param, &command, &reply),
                  cosret::OK);
        Bytes body{0x35};
        body.insert(body.end(), data.begin(), data.end());
        EXPECT_EQ(seen, body);
        EXPECT_EQ(reply.m_status, 0x00);
        // The status byte has been split off into m_status, so the data is the reversed body
        // alone, with the command byte 0x35 last.
        EXPECT_EQ(devicetest::replyData(reply), Bytes(body.rbegin(), body.rend()));
        // The flag byte of the packet inside the first report.
        EXPECT_EQ(callsIn(*link, devdir::WRITE)[0].out[7 + 5], crypt != nullptr ? 1 : 0);
    }
}

TEST_F(HidTest, ALyingModulePacketIsRefused) {
    // Bytes 6-7 claim 256 body bytes; three follow.
    handler = [](const Bytes&) { return hex("EF01FFFF00 00 0100 00 11 22 0000"); };
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    CmdSet_SModule command;
    command.compose(0x35, nullptr, 0);
    CmdSet_SModule reply;
    reply.resetInData();
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::RECEIVE_DATA_INVALID);
    // The claimed length is not copied into the reply, whose length field still holds the full
    // buffer size.
    EXPECT_EQ(reply.m_inDataLen, CmdSet::kInDataSize);
}

TEST_F(HidTest, ReportsCarryTheRecordsTimeoutWhenTheCallerSetsNone) {
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    // Applies as long as the context sets no timeout; once timeoutEnabled is 1, the context's 700
    // takes precedence over it.
    param.m_timeout = 300;
    ASSERT_EQ(stream(transport, param, pattern(100)), cosret::OK);
    ctx.timeoutEnabled = 1;
    ctx.timeout = 700;
    ASSERT_EQ(stream(transport, param, pattern(3)), cosret::OK);
    const std::vector<emu::HostCall> calls = devicetest::exchangeCalls(*link);
    // The frame of 100 bytes takes two writes, two reads for the echo and one for the trailer; the
    // frame of 3 bytes takes one of each. Calls 0 to 4 therefore belong to the first exchange.
    ASSERT_EQ(calls.size(), 5u + 3u);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].control.timeoutEnabled, 1);
        EXPECT_EQ(calls[i].control.timeout, i < 5 ? 300u : 700u);
        EXPECT_EQ(calls[i].capacity, calls[i].read ? 64u : 0u);
    }
}

TEST_F(HidTest, AFrameBeyondTheLengthFieldIsRefusedBeforeAnyReport) {
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    // The length field has 16 bits, so 0x10000 would wrap to 0 if it were sent.
    EXPECT_EQ(stream(transport, param, Bytes(0x10000, 0x5A)), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
    // The largest length that fits takes 1111 reports (57 + 1109 * 59 + 47), far more than a
    // one-byte counter can number without repeating.
    ASSERT_EQ(stream(transport, param, Bytes(0xFFFF, 0x5A)), cosret::OK);
}

TEST_F(HidTest, ArgumentsAndTheHalvesOfAnExchange) {
    BaseAPIEx_HIDKey transport;
    CmdSet_BinStream command;
    CmdSet_BinStream reply;
    ProtocalParam_HIDKey param;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::ARGUMENTBAD);
    // This transport runs an exchange only as a whole through sendCommand, so the separate output
    // and input calls are refused even with valid arguments.
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &command),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, &param, &reply),
              cosret::NOT_SUPPORTED);
    ProtocalParam_HIDKey tiny;
    tiny.m_reportSize = 7;  // no room for frame bytes behind "VNRK", channel and length
    const unsigned char byte = 1;
    EXPECT_EQ(transport.write_report(device(), &ctx, &tiny, &byte, 1), cosret::ARGUMENTBAD);
    // Covers all the refusals above: none of them reached the device.
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(HidTest, AnIoFailureEndsTheExchangeConverted) {
    BaseAPIEx_HIDKey transport;
    ProtocalParam_HIDKey param;
    // The frame of 200 bytes would take four writes. The first one fails, and the single recorded
    // call shows that neither the other reports nor a read followed.
    link->failNextCall(devio::COMMUNICATE_FAIL, devdir::WRITE);
    EXPECT_EQ(stream(transport, param, pattern(200)), cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(devicetest::exchangeCalls(*link).size(), 1u);
}

}  // namespace
