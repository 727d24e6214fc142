/*
 * Runs several USB device classes against a fake transport that records outgoing frames and lets a
 * test choose the reply. Each fixture first picks the framing its device expects, then sets the
 * answer callback, and the tests compare return codes, recorded frames and reported lengths. The
 * largest group feeds hexadecimal text images to updateCOS, which checks the image, sends one
 * frame per non-blank line and reports progress as it goes. The remaining groups cover lock module
 * packets with their checksum, raw and enveloped pass-through, and a bridge that does little
 * beyond connecting.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/management/DevAPI_Pelmor.h"
#include "COSAPI/management/DevAPI_USBDownloadTool.h"
#include "COSAPI/management/DevAPI_USBLockModule.h"
#include "COSAPI/management/DevAPI_USBMockSPI.h"
#include "COSAPI/management/DevAPI_WBFFPLoader.h"
#include "COSAPI/management/LockModuleFamilyValues.h"
#include "tests/unit/management/RawLoaderTestSupport.h"

namespace {

using rawloadertest::Bytes;
using rawloadertest::Framing;
using rawloadertest::prefixed;
using rawloadertest::ProgressLog;
using rawloadertest::RawLoaderTest;

// The first-generation loader answers each line with nine bytes, its status last.
Bytes loaderAnswer(uint8_t status) {
    // The status sits at payload index 8. A shorter payload therefore has no status at all, which
    // ShortAnswerIsNoSuccess relies on.
    return prefixed({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, status});
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class TextUpdateTest : public RawLoaderTest {
  protected:
    void SetUp() override {
        RawLoaderTest::SetUp();
        useFraming(Framing::Prefixed);
        // Accepts each line by default. Tests that need a failure replace the callback after
        // SetUp.
        answer = [](const Bytes&) { return loaderAnswer(0x00); };
    }
    // The progress log travels as the opaque callback argument, so record can append to this
    // fixture's own log.
    COSAPI_RET update(const Bytes& image, int type = 1) {
        return loader.updateCOS(device, &ctx, image.data(),
                                static_cast<unsigned long>(image.size()), &ProgressLog::record,
                                static_cast<void*>(&progress), type);
    }
    // The payloads the loader received.
    std::vector<Bytes> payloads() const {
        std::vector<Bytes> out;
        for (const Bytes& frame : frames) {
            // The payload starts after seven envelope bytes. The iterator arithmetic needs each
            // recorded frame to have at least seven bytes.
            out.emplace_back(frame.begin() + 7, frame.end());
        }
        return out;
    }

    DevAPI_WBFFPLoader loader{&transport};
    ProgressLog progress;
};

// One image with its expected result: the return code, the payloads in sending order and the
// progress values in reporting order. Both lists are compared whole, so an extra frame or report
// fails the case too.
struct TextCase {
    const char* name;
    std::string image;
    COSAPI_RET ret;
    std::vector<Bytes> sent;
    std::vector<unsigned long> progress;
};

class TextUpdateCases : public TextUpdateTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextUpdateCases, SendsEachLineAsOneFrame) {
    const TextCase& c = GetParam();
    EXPECT_EQ(update(text(c.image)), c.ret);
    EXPECT_EQ(payloads(), c.sent);
    EXPECT_EQ(progress.values, c.progress);
}

// Progress is the share of the text consumed, rounded down. In CrLfAndLf the first line takes 6 of
// 11 characters, giving 54. In BlankLinesCarryNothing the blank lines count with the line before
// them, so 8 of 14 gives 57. An empty image reports just 100. The NUL case passes its length, 11,
// because construction from a plain literal would stop at the NUL, and it splits the literal so
// that the digits after \0 are not read as part of an octal escape.
INSTANTIATE_TEST_SUITE_P(
    Images, TextUpdateCases,
    ::testing::Values(
        TextCase{"CrLfAndLf", "0102\r\n0304\n", cosret::OK, {{1, 2}, {3, 4}}, {0, 54, 100}},
        TextCase{
            "LastLineWithoutLineFeed", "0102\n0304", cosret::OK, {{1, 2}, {3, 4}}, {0, 55, 100}},
        TextCase{"BlankLinesCarryNothing",
                 "0102\n\n\r\n0304\n\n",
                 cosret::OK,
                 {{1, 2}, {3, 4}},
                 {0, 57, 100}},
        TextCase{"EitherCase", "aBcD\n", cosret::OK, {{0xAB, 0xCD}}, {0, 100}},
        TextCase{"TextEndsAtNul",
                 std::string("0102\n\0"
                             "0304\n",
                             11),
                 cosret::OK,
                 {{1, 2}},
                 {0, 100}},
        TextCase{"EmptyImage", "", cosret::OK, {}, {100}},
        // A damaged line fails before the loader sees any line of the image.
        TextCase{"OddDigitCount", "0102\n030\n", cosret::ARGUMENTBAD, {}, {}},
        TextCase{"NotAHexDigit", "0102\n03G4\n", cosret::ARGUMENTBAD, {}, {}},
        TextCase{"SpaceInLine", "01 02\n", cosret::ARGUMENTBAD, {}, {}},
        TextCase{"TwoCarriageReturns", "0102\r\r\n", cosret::ARGUMENTBAD, {}, {}},
        TextCase{"LineTooLong", std::string(2050, 'A') + "\n", cosret::ARGUMENTBAD, {}, {}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// 2048 digits make 1024 bytes, and the line ending does not count towards the limit. The
// LineTooLong case above has 2050 digits, one byte more, and is refused.
TEST_F(TextUpdateTest, LongestLineIsOneKilobyte) {
    const Bytes image = text(std::string(2048, 'e') + "\r\n");
    ASSERT_EQ(update(image), cosret::OK);
    ASSERT_EQ(payloads().size(), 1u);
    EXPECT_EQ(payloads()[0], Bytes(1024, 0xEE));
}

TEST_F(TextUpdateTest, LoaderStatusInTheNinthByteEndsTheUpdate) {
    // The frame is already recorded when the callback runs, so a size of 2 means the second line
    // is being answered.
    answer = [this](const Bytes&) { return loaderAnswer(frames.size() == 2 ? 0xFC : 0x00); };
    EXPECT_EQ(update(text("01\n02\n03\n")), cosret::COMMAND_INVALID);
    EXPECT_EQ(frames.size(), 2u);
    // Each line is 3 of 9 characters, so the first success reports 33. The refused second line
    // adds no report, and the third line is not sent.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 33}));
}

TEST_F(TextUpdateTest, ShortAnswerIsNoSuccess) {
    // Eight zero bytes: if one of them were taken for the status, the update would wrongly look
    // successful.
    answer = [](const Bytes&) { return prefixed({0, 0, 0, 0, 0, 0, 0, 0}); };
    EXPECT_EQ(update(text("01\n")), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0}));
}

TEST_F(TextUpdateTest, OnlyUpdateTypeOne) {
    EXPECT_EQ(update(text("01\n"), 2), cosret::ARGUMENTBAD);
    // The update type is refused before a frame goes out.
    EXPECT_TRUE(frames.empty());
}

TEST_F(TextUpdateTest, DeviceInformationAndMissingTransport) {
    // Starts nonzero so that the expected 0 proves the mask was written.
    unsigned int mask = 7;
    EXPECT_EQ(loader.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(loader.getDeviceInfo(device, &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(loader.getDeviceInfo(device, &ctx, 0x10, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(loader.getDeviceInfo(device, &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    DevAPI_WBFFPLoader orphan(nullptr);
    EXPECT_EQ(orphan.getDeviceInfo(device, &ctx, 0, &info), cosret::BASEAPI_INVALID);
    const Bytes image = text("01\n");
    // The length 3 matches the image text, and the image itself is valid, so the missing transport
    // is what makes the call fail.
    EXPECT_EQ(orphan.updateCOS(device, &ctx, image.data(), 3ul, nullptr, nullptr, 1),
              cosret::BASEAPI_INVALID);
}

TEST_F(TextUpdateTest, PassThroughForms) {
    answer = [](const Bytes&) { return prefixed({0xA0, 0xA1, 0xA2}); };
    const unsigned char command[] = {0x10, 0x20};
    unsigned char reply[8];
    unsigned long length = sizeof(reply);
    ASSERT_EQ(loader.sendCommandEx(device, &ctx, 2u, command, 2ul, reply, &length), cosret::OK);
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0xA0, 0xA1, 0xA2}));
    EXPECT_EQ(frames.back(), prefixed({0x10, 0x20}));
    // The answer has three bytes and the buffer now claims two. The call fails and leaves length
    // at 2.
    length = 2;
    EXPECT_EQ(loader.sendCommandEx(device, &ctx, 2u, command, 2ul, reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(loader.sendCommandEx(device, &ctx, 3u, command, 2ul, reply, &length),
              cosret::NOT_SUPPORTED);
    // Type 3 is unsupported as well, so this result shows that the null length pointer is checked
    // before the type.
    EXPECT_EQ(loader.sendCommandEx(device, &ctx, 3u, command, 2ul, reply, nullptr),
              cosret::BASEAPI_INVALID);
}

class LockModuleTest : public RawLoaderTest {
  protected:
    void SetUp() override {
        RawLoaderTest::SetUp();
        useFraming(Framing::LockPacket);
        // Captures the fixture, so confirmation is read at each exchange and a test can change it
        // after SetUp.
        answer = [this](const Bytes&) { return acknowledgement(confirmation); };
    }
    // An acknowledgement package with its confirmation code and checksum.
    static Bytes acknowledgement(uint8_t code) {
        // The two bytes 0x00, 0x03 count what follows them: the code and the two checksum bytes.
        Bytes packet{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x03, code};
        unsigned sum = 0;
        // The sum starts at index 6, leaving out the six leading bytes. For code 0 it is 0x07 +
        // 0x00 + 0x03 = 0x0A, appended high byte first as 00 0A.
        for (size_t i = 6; i < packet.size(); ++i) {
            sum += packet[i];
        }
        packet.push_back(static_cast<uint8_t>(sum >> 8));
        packet.push_back(static_cast<uint8_t>(sum));
        return packet;
    }

    DevAPI_USBLockModule lock{&transport};
    uint8_t confirmation = 0x00;
};

TEST_F(LockModuleTest, ToLoaderSendsTheGuardWord) {
    ASSERT_EQ(lock.toLoader(device, &ctx, 0ul, 0ul, 1), cosret::OK);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& packet = frames[0];
    // Nine header bytes, one command byte, four guard bytes and two checksum bytes, 16 in all. The
    // length field in the header is 7, which counts the last three groups: 1 + 4 + 2.
    ASSERT_EQ(packet.size(), 9u + 1 + 4 + 2);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 10),
              (Bytes{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x07, 0xFE}));
    EXPECT_EQ(Bytes(packet.begin() + 10, packet.begin() + 14),
              Bytes(lock_family::kToLoaderGuard, lock_family::kToLoaderGuard + 4));
}

// The last argument selects the form; 3 is refused here where 1 is accepted above.
TEST_F(LockModuleTest, SecondToLoaderFormIsRefusedUnsent) {
    EXPECT_EQ(lock.toLoader(device, &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_TRUE(frames.empty());
}

TEST_F(LockModuleTest, ClearSendsOneDataByte) {
    ASSERT_EQ(lock.clearCOS(device, &ctx), cosret::OK);
    ASSERT_EQ(frames.size(), 1u);
    // Cuts off the six leading bytes and the two checksum bytes. The length 0x0004 counts 0x1A,
    // the data byte 0x01 and the checksum.
    EXPECT_EQ(Bytes(frames[0].begin() + 6, frames[0].end() - 2),
              (Bytes{0x01, 0x00, 0x04, 0x1A, 0x01}));
}

TEST_F(LockModuleTest, ConfirmationCodeIsMapped) {
    // The packet itself stays well formed, since its checksum is computed from the new code. Only
    // the confirmation code can cause the failures.
    confirmation = 0x01;
    EXPECT_NE(lock.clearCOS(device, &ctx), cosret::OK);
    EXPECT_NE(lock.toLoader(device, &ctx, 0ul, 0ul, 1), cosret::OK);
}

TEST_F(LockModuleTest, PassThroughAndInformation) {
    answer = [](const Bytes&) { return acknowledgement(0x00); };
    const unsigned char packet[] = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x0F};
    unsigned long length = 0;
    ASSERT_EQ(lock.sendCommand(device, &ctx, packet, sizeof(packet), nullptr, &length), cosret::OK);
    // The reported length leaves out the checksum: the packet has 12 bytes and 10 are reported.
    EXPECT_EQ(length, acknowledgement(0).size() - 2);
    EXPECT_EQ(lock.sendCommandEx(device, &ctx, 4u, packet, sizeof(packet), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(lock.sendCommandEx(device, &ctx, 1u, packet, sizeof(packet), nullptr, &length),
              cosret::NOT_SUPPORTED);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(lock.getDeviceInfo(device, &ctx, 0, &info), cosret::NOT_SUPPORTED);
}

class RawDeviceTest : public RawLoaderTest {
  protected:
    void SetUp() override {
        RawLoaderTest::SetUp();
        useFraming(Framing::Whole);
        // Whole framing adds no envelope, so these two bytes are the complete reply.
        answer = [](const Bytes&) { return Bytes{0x90, 0x00}; };
    }
};

TEST_F(RawDeviceTest, PelmorSendsBytesAsTheyStand) {
    DevAPI_Pelmor pelmor(&transport);
    EXPECT_EQ(pelmor.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    const unsigned char command[] = {0x01, 0x02, 0x03};
    unsigned char reply[2];
    unsigned long length = sizeof(reply);
    ASSERT_EQ(pelmor.sendCommand(device, &ctx, command, 3ul, reply, &length), cosret::OK);
    EXPECT_EQ(frames.back(), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0x90, 0x00}));
    ASSERT_EQ(pelmor.sendCommandEx(device, &ctx, 2u, command, 3ul, reply, &length), cosret::OK);
    EXPECT_EQ(pelmor.sendCommandEx(device, &ctx, 1u, command, 3ul, reply, &length),
              cosret::NOT_SUPPORTED);
    // The pointer check comes before the type.
    EXPECT_EQ(pelmor.sendCommandEx(device, &ctx, 1u, command, 3ul, reply, nullptr),
              cosret::BASEAPI_INVALID);
    // Only the two accepted sends left a frame; the refused type and the null length pointer were
    // stopped earlier.
    EXPECT_EQ(frames.size(), 2u);
    DevAPI_Pelmor orphan(nullptr);
    EXPECT_EQ(orphan.initdevice(device, &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
}

TEST_F(RawDeviceTest, DownloadToolStreamsInTheEnvelope) {
    // Replaces the Whole framing chosen in SetUp, and must come before the first send.
    useFraming(Framing::Prefixed);
    answer = [](const Bytes&) { return prefixed({0x55}); };
    DevAPI_USBDownloadTool tool(&transport);
    const unsigned char command[] = {0x0A, 0x0B};
    unsigned long length = 0;
    ASSERT_EQ(tool.sendCommand(device, &ctx, command, 2ul, nullptr, &length), cosret::OK);
    // Counts the payload byte alone, without the envelope around it.
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(frames.back(), prefixed({0x0A, 0x0B}));
    EXPECT_EQ(tool.sendCommandEx(device, &ctx, 4u, command, 2ul, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(tool.sendCommand(device, &ctx, static_cast<const unsigned char*>(nullptr), 2ul,
                               nullptr, &length),
              cosret::BASEAPI_INVALID);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(tool.getDeviceInfo(device, &ctx, 0, &info), cosret::NOT_SUPPORTED);
}

// Needs no fixture because the bridge is built without a transport. It accepts initdevice even
// with null arguments, while the information calls are refused and leave the mask as it was.
TEST(USBMockSPIDevice, OffersOnlyTheConnection) {
    DevAPI_USBMockSPI bridge;
    unsigned int mask = 0x1234;
    EXPECT_EQ(bridge.getSupportedDevInfo(&mask), cosret::NOT_SUPPORTED);
    EXPECT_EQ(mask, 0x1234u);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(bridge.getDeviceInfo(nullptr, nullptr, 0, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(bridge.initdevice(nullptr, nullptr, nullptr, 0), cosret::OK);
}

}  // namespace
