/*
 * Feeds update images to two HID loader APIs and compares the APDUs the emulated firmware received
 * with the records in the image. A record is a four-byte header, one byte that is not passed on, a
 * two-byte length with the low byte first, and the data. The image is checked as a whole first,
 * then sent record by record, with progress measured in image bytes. The second fixture repeats
 * the update on a link whose replies have no trailing report.
 */
#include <gtest/gtest.h>

#include "COSAPI/management/DevAPI_EWalletLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPLoader.h"
#include "tests/unit/management/LoaderTestSupport.h"
#include "tests/unit/transport/HidTestSupport.h"

namespace {

using hidtest::Bytes;
using hidtest::withoutTrailer;
using loadertest::Progress;

// The loader answers every APDU with its status word.
class EWalletLoaderTest : public hidtest::HidTest {
  protected:
    // The handler reads sw at the time of each APDU, so a test can change the status after
    // construction. The high byte goes first: 0x6A80 is answered as 6A 80.
    EWalletLoaderTest() {
        handler = [this](const Bytes&) {
            return Bytes{static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
        };
    }
    COSAPI_RET update(const Bytes& image, int type = 1) {
        return loader.updateCOS(device(), &ctx, image.data(),
                                static_cast<unsigned long>(image.size()), &Progress::record,
                                static_cast<void*>(&progress), type);
    }

    BaseAPIEx_HIDKey transport;
    // Points at the transport, which is declared first for that reason.
    DevAPI_EWalletLoader loader{&transport};
    Progress progress;
    uint16_t sw = 0x9000;
};

// The first record takes 4 + 1 + 2 + 2 = 9 of the 16 bytes, so progress after it is 9 * 100 / 16 =
// 56, rounded down. The 5A bytes are there to show that the fifth byte is replaced by 00 or
// dropped.
TEST_F(EWalletLoaderTest, RecordsBecomeApdusWithoutTheirFifthByte) {
    const Bytes image{0x80, 0x10, 0x00, 0x00, 0x5A, 0x02, 0x00, 0xAA,
                      0xBB, 0x80, 0x11, 0x00, 0x00, 0x5A, 0x00, 0x00};
    ASSERT_EQ(update(image), cosret::OK);
    // Data with a two-byte Lc, low byte first, after a zero marker; no data: the header.
    EXPECT_EQ(firmware.frames(),
              (std::vector<Bytes>{{0x80, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0xAA, 0xBB},
                                  {0x80, 0x11, 0x00, 0x00}}));
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 56, 100}));
}

// Two records of 7 bytes without data. The first is refused, so the second is never sent and
// progress stays at 0.
TEST_F(EWalletLoaderTest, RefusedRecordEndsTheUpdate) {
    sw = 0x6A80;
    const Bytes image{0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x80, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_NE(update(image), cosret::OK);
    EXPECT_EQ(firmware.frames().size(), 1u);
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0}));
}

// A whole record is followed by the first 1 to 8 bytes of another. Cuts below 7 break the header
// or length; 7 and 8 leave data missing. The intact first record must not go out either, or the
// device would be left with half an update.
TEST_F(EWalletLoaderTest, RecordCutShortFailsBeforeAnythingIsSent) {
    const Bytes whole{0x80, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0xAA, 0xBB};
    for (size_t cut = 1; cut < 9; ++cut) {
        Bytes image = whole;
        image.insert(image.end(), whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_EQ(update(image), cosret::ARGUMENTBAD) << cut;
    }
    EXPECT_TRUE(firmware.frames().empty());
    EXPECT_TRUE(progress.values.empty());
}

// Nothing to send counts as success, and the initial 0 is not reported.
TEST_F(EWalletLoaderTest, EmptyImageReportsOnlyTheEnd) {
    EXPECT_EQ(update({}), cosret::OK);
    EXPECT_TRUE(firmware.frames().empty());
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{100}));
}

// The image itself is valid, so the refusal comes from the type 2.
TEST_F(EWalletLoaderTest, OnlyUpdateTypeOne) {
    EXPECT_EQ(update({0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, 2), cosret::ARGUMENTBAD);
    EXPECT_TRUE(firmware.frames().empty());
}

TEST_F(EWalletLoaderTest, PassThroughAndInformation) {
    // Replaces the status handler with a reply that carries data before its status word.
    handler = [](const Bytes&) { return Bytes{0x01, 0x02, 0x90, 0x00}; };
    const unsigned char command[] = {0x00, 0xA4, 0x00, 0x00};
    unsigned long length = 0;
    ASSERT_EQ(loader.sendCommand(device(), &ctx, command, 4ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(firmware.frames().back(), Bytes(command, command + 4));
    unsigned char reply[8];
    // The null-buffer call above has set the needed length. One byte less must fail and leave the
    // length alone.
    const unsigned long needed = length;
    length = needed - 1;
    EXPECT_EQ(loader.sendCommand(device(), &ctx, command, 4ul, reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed - 1);
    unsigned int mask = 5;
    EXPECT_EQ(loader.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(loader.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, 0, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(loader.sendCommandEx(device(), &ctx, 2u, command, 4ul, reply, &length),
              cosret::NOT_SUPPORTED);
}

// The record is complete and the type is 1, so the missing transport is the reason for the
// failure.
TEST_F(EWalletLoaderTest, MissingTransport) {
    DevAPI_EWalletLoader orphan(nullptr);
    const unsigned char command[] = {0x00};
    unsigned long length = 0;
    EXPECT_EQ(orphan.sendCommand(device(), &ctx, command, 1ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    const Bytes image{0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(orphan.updateCOS(device(), &ctx, image.data(), 7ul, nullptr, nullptr, 1),
              cosret::BASEAPI_INVALID);
}

// The lock module's loader sends no report after its reply; reading one would wait.
class LockLoaderTest : public hidtest::HidTest {
  protected:
    // The firmware is set up without the trailer, and the handler answers success to whatever it
    // gets.
    LockLoaderTest() : HidTest(withoutTrailer()) {
        handler = [](const Bytes&) { return Bytes{0x90, 0x00}; };
    }
    BaseAPIEx_HIDKey transport;
    DevAPI_HIDLockFPLoader loader{&transport};
};

TEST_F(LockLoaderTest, UpdateWithoutTrailingReport) {
    // The time limit turns a wait for a report that never comes into a failed update instead of a
    // hang.
    ctx.timeoutEnabled = 1;
    ctx.timeout = 200;
    // Length 01 00 means one data byte, 7F. The fifth byte is already 00, so the APDU equals the
    // record.
    const Bytes image{0x80, 0x12, 0x01, 0x02, 0x00, 0x01, 0x00, 0x7F};
    ASSERT_EQ(loader.updateCOS(device(), &ctx, image.data(), 8ul, nullptr, nullptr, 1), cosret::OK);
    EXPECT_EQ(firmware.frames(),
              (std::vector<Bytes>{{0x80, 0x12, 0x01, 0x02, 0x00, 0x01, 0x00, 0x7F}}));
}

}  // namespace
