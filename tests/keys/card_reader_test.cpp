/*
 * Drives ReaderAPI_HIDMultiCard against scripted answers and checks the commands it sends, how it
 * hands replies back and which calls it refuses. A test queues KeyAnswer values on script(), calls
 * the reader, then looks at the recorded KeyRequest list or at the returned code, length and
 * buffer. Answers are taken in the order they were queued, so they must be in place before the
 * call that needs them. The length argument carries the buffer's room in and the reply's size out,
 * which is why tests set it again between calls.
 */
#include <functional>

#include "COSAPI/devices/ReaderAPI_HIDMultiCard.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;

// transport stands before reader because members are built in declaration order: it exists when
// the reader receives its address, and it is destroyed after the reader.
class HIDReaderTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        // A channel key is set, so the reader shows that it passes the transport's own.
        transport.m_curCryptParam = &transport.m_cryptParam;
    }

    BaseAPIEx_HIDKey transport;
    ReaderAPI_HIDMultiCard reader{&transport};
};

// Four header bytes, the length byte 02 and the two data bytes it counts: seven bytes in all.
const unsigned char kSelect[] = {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00};

// Slots above 255 show the cut: 0x1203 goes out as 03 and 0x101 as 01. The slot is the second byte
// of each command, and an APDU follows unchanged after a third byte of 00.
TEST_F(HIDReaderTest, EachOperationSendsItsReaderCommandForTheSlotsLowByte) {
    struct Case {
        const char* name;
        std::function<COSAPI_RET()> run;
        std::string sent;
    };
    unsigned char buffer[64];
    unsigned long length = sizeof(buffer);
    const std::vector<Case> cases = {
        {"power on", [&] { return reader.powerOn(device, &ctx, 0x1203, buffer, &length); },
         "20 03 00"},
        {"power off", [&] { return reader.powerOff(device, &ctx, 0x101); }, "24 01 00"},
        {"apdu",
         [&] {
             return reader.sendAPDU(device, &ctx, 2, kSelect, sizeof(kSelect), buffer, &length);
         },
         "22 02 00 00 A4 04 00 02 3F 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().reset();
        script().push(KeyAnswer::reply({}));
        // The lambdas hold length by reference, so a value left by the previous run would
        // otherwise become the next run's buffer size.
        length = sizeof(buffer);
        ASSERT_EQ(c.run(), cosret::OK);
        const std::vector<KeyRequest> requests = script().requests();
        ASSERT_EQ(requests.size(), 1u);
        const KeyRequest& r = requests[0];
        EXPECT_EQ(r.cmdSet, "CMDSET_READER");
        EXPECT_EQ(hexOf(r.apdu), c.sent);
        // Compares addresses: the request must point at the transport's own parameter object.
        EXPECT_EQ(r.crypt, &transport.m_cryptParam);
        EXPECT_FALSE(r.control);
        EXPECT_EQ(r.device, device);
        EXPECT_EQ(r.framing.kind, "hid");
        EXPECT_EQ(std::string(r.framing.sendPrefix.begin(), r.framing.sendPrefix.end()), "VNRK");
        EXPECT_EQ(std::string(r.framing.recvPrefix.begin(), r.framing.recvPrefix.end()), "VNRK");
        EXPECT_EQ(r.framing.channelPos, 4u);
        EXPECT_EQ(r.framing.useChannel, 1);
        EXPECT_EQ(r.framing.channel, 0xC0);
        EXPECT_EQ(r.framing.timeout, 0u);
        EXPECT_EQ(r.framing.reportSize, 64u);
        EXPECT_EQ(r.framing.readTrailer, 1);
    }
}

TEST_F(HIDReaderTest, TheCardsAnswersComeBackWithoutTheStatusWord) {
    const Bytes atr = {0x3B, 0x8F, 0x80, 0x01, 0x80};
    // reply() adds the success status word itself, while raw() is sent as written, so the second
    // answer spells out 90 00. Its five bytes must come back as three.
    script().push({KeyAnswer::reply(atr), KeyAnswer::raw({0x6F, 0x10, 0x01, 0x90, 0x00})});
    unsigned char buffer[16] = {};
    unsigned long length = sizeof(buffer);
    ASSERT_EQ(reader.powerOn(device, &ctx, 0, buffer, &length), cosret::OK);
    EXPECT_EQ(Bytes(buffer, buffer + length), atr);
    length = sizeof(buffer);
    ASSERT_EQ(reader.sendAPDU(device, &ctx, 0, kSelect, sizeof(kSelect), buffer, &length),
              cosret::OK);
    EXPECT_EQ(hexOf(Bytes(buffer, buffer + length)), "6F 10 01");
}

TEST_F(HIDReaderTest, ReplyLengthRules) {
    // One byte more than the 39-byte buffer below, so the refusal is tested right at its limit.
    const Bytes response(40, 0x5A);
    script().setDefault(KeyAnswer::reply(response));
    // No buffer: the length alone.
    unsigned long length = 0;
    ASSERT_EQ(reader.sendAPDU(device, &ctx, 0, kSelect, sizeof(kSelect), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, response.size());
    ASSERT_EQ(reader.powerOn(device, &ctx, 0, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, response.size());
    // Too short: nothing written, the length as it was.
    unsigned char buffer[39];
    // 0x11 differs from the reply's 0x5A, so a single byte written would bring the count below 39.
    std::fill(std::begin(buffer), std::end(buffer), 0x11);
    length = sizeof(buffer);
    EXPECT_EQ(reader.sendAPDU(device, &ctx, 0, kSelect, sizeof(kSelect), buffer, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, sizeof(buffer));
    EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 0x11), 39);
    EXPECT_EQ(reader.powerOn(device, &ctx, 0, buffer, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, sizeof(buffer));
}

TEST_F(HIDReaderTest, StatusWordsAndTransportFailuresEndTheOperation) {
    unsigned char buffer[16];
    unsigned long length = sizeof(buffer);
    // One answer for each of the three calls, in call order: two card errors, then a failure of
    // the transport itself.
    script().push({KeyAnswer::status(0x6A82), KeyAnswer::status(0x6985),
                   KeyAnswer::fail(cosret::DEV_TIMEOUT)});
    EXPECT_EQ(reader.powerOn(device, &ctx, 0, buffer, &length),
              RecvParser_SKF::receiveData2COSRet(0x6A82));
    EXPECT_NE(reader.powerOff(device, &ctx, 0), cosret::OK);
    EXPECT_EQ(reader.sendAPDU(device, &ctx, 0, kSelect, sizeof(kSelect), buffer, &length),
              cosret::DEV_TIMEOUT);
    EXPECT_EQ(length, sizeof(buffer));
}

TEST_F(HIDReaderTest, BadArgumentsAndResetsSendNothing) {
    ReaderAPI_HIDMultiCard orphan(nullptr);
    unsigned char buffer[16];
    unsigned long length = sizeof(buffer);
    struct Case {
        const char* name;
        std::function<COSAPI_RET()> run;
        COSAPI_RET expected;
    };
    // The orphan's APDU case passes null for every pointer and still expects BASEAPI_INVALID, so
    // the missing transport must be noticed before the bad arguments.
    const std::vector<Case> cases = {
        {"no transport, power on", [&] { return orphan.powerOn(device, &ctx, 0, buffer, &length); },
         cosret::BASEAPI_INVALID},
        {"no transport, power off", [&] { return orphan.powerOff(device, &ctx, 0); },
         cosret::BASEAPI_INVALID},
        {"no transport, apdu",
         [&] { return orphan.sendAPDU(device, &ctx, 0, nullptr, 0, nullptr, nullptr); },
         cosret::BASEAPI_INVALID},
        {"power on, no length", [&] { return reader.powerOn(device, &ctx, 0, buffer, nullptr); },
         cosret::ARGUMENTBAD},
        {"apdu, none given",
         [&] { return reader.sendAPDU(device, &ctx, 0, nullptr, 4, buffer, &length); },
         cosret::ARGUMENTBAD},
        {"apdu, no length",
         [&] {
             return reader.sendAPDU(device, &ctx, 0, kSelect, sizeof(kSelect), buffer, nullptr);
         },
         cosret::ARGUMENTBAD},
        {"apdu, empty",
         [&] { return reader.sendAPDU(device, &ctx, 0, kSelect, 0, buffer, &length); },
         cosret::ARGUMENTBAD},
        {"warm reset", [&] { return reader.warmReset(device, &ctx, 0, buffer, &length); },
         cosret::NOT_SUPPORTED},
        {"cold reset", [&] { return reader.coldReset(device, &ctx, 0, buffer, &length); },
         cosret::NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
    // No answer was queued: each refusal has to come before anything reaches the device, and
    // length keeps its 16 throughout.
    EXPECT_EQ(script().requestCount(), 0u);
    EXPECT_EQ(length, sizeof(buffer));
}

}  // namespace
