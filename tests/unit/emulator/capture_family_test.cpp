/*
 * Sends the fingerprint capture commands to the emulated module through wbf_module::runCommand and
 * compares the answers with frames drawn in the test. A frame is determined by the finger, the
 * touch index, the quality and the sensor, so expectedFrame can rebuild it byte for byte. A touch
 * is placed on the module directly or by a text command, and a started capture then reads it once.
 * The index to expect depends on the touches made earlier in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "COSAPI/protocol/WBFModuleCommand.h"
#include "emulator/module/CaptureFamily.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using emu::Bytes;
using emu::TouchQuality;

constexpr uint8_t kStart = 0x20;
constexpr uint8_t kCaptureRead = 0x21;
constexpr uint8_t kFrame = 0x22;
constexpr uint8_t kReadParams = 0x46;
constexpr uint8_t kWriteParams = 0x47;
constexpr uint8_t kCaptureAbort = 0xF2;

struct Answer {
    COSAPI_RET ret;
    Bytes data;
};

class CaptureTest : public transporttest::ModuleTest {
  protected:
    Answer send(uint8_t command, const Bytes& data = {}) {
        CmdSet_SModule reply;
        // The reply is local and owns the received bytes, so they are copied out before it goes
        // away. A null buffer becomes an empty answer, which failed commands can return beside
        // their code.
        const COSAPI_RET ret =
            wbf_module::runCommand(transport, device, &ctx, nullptr, command, data.data(),
                                   static_cast<unsigned long>(data.size()), reply);
        const unsigned char* in = reply.m_inData.get();
        return {ret, in == nullptr ? Bytes() : Bytes(in, in + reply.m_inDataLen)};
    }
    // The frame of a touch drawn here from the finger's own seeds.
    Bytes expectedFrame(const fpsynth::Finger& finger, const std::string& name, uint64_t index,
                        TouchQuality quality = TouchQuality::Accepted) {
        return emu::touchFrame(finger, emu::touchSeed(name, index), quality,
                               emu::sensorFrameOf(emu::kCommon80Module));
    }

    BaseAPIEx_WBFKey transport;
};

TEST_F(CaptureTest, EachTouchIsReadOnceAsANewPlacement) {
    const std::optional<fpsynth::Finger> thumb = fpsynth::makeFinger(emu::fingerSeed("thumb"));
    ASSERT_TRUE(thumb);
    emu::FingerprintFamily& fingers = module->fingers();
    // A read before the start is refused and not counted, while one that finds no finger is
    // counted: the total goes from 0 to 1.
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_STATE_INVALID);
    EXPECT_EQ(module->commands().execute("capture-reads"), "ok reads 0");
    EXPECT_EQ(send(kStart, {0x01}).ret, cosret::OK);
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_WAITING);
    EXPECT_EQ(module->commands().execute("capture-reads"), "ok reads 1");

    fingers.touch("thumb");
    const Answer first = send(kCaptureRead);
    ASSERT_EQ(first.ret, cosret::OK);
    EXPECT_EQ(first.data.size(), 64u * 80u);
    EXPECT_EQ(first.data, expectedFrame(*thumb, "thumb", 0));
    // The touch is used up, so a repeated read asks for the finger to lift. A new touch also ends
    // this wait, as the next step shows.
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_FP_WAIT_FINGEROFF);

    fingers.touch("thumb");
    const Answer second = send(kCaptureRead);
    ASSERT_EQ(second.ret, cosret::OK);
    EXPECT_NE(second.data, first.data);
    EXPECT_EQ(second.data, expectedFrame(*thumb, "thumb", 1));

    fingers.lift();
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_WAITING);
    fingers.touch("thumb", TouchQuality::Redundant);
    // A redundant touch repeats the last frame and a bad one yields an error. Neither takes up an
    // index, which is why the partial touch after them is drawn with 2.
    EXPECT_EQ(send(kCaptureRead).data, second.data);
    fingers.touch("thumb", TouchQuality::Bad);
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_FP_BAD_IMAGE);
    fingers.touch("thumb", TouchQuality::Partial);
    const Answer partial = send(kCaptureRead);
    ASSERT_EQ(partial.ret, cosret::OK);
    EXPECT_EQ(partial.data, expectedFrame(*thumb, "thumb", 2, TouchQuality::Partial));
    // An askew touch is the pressed one of its seed placed elsewhere, the same on every run.
    fingers.touch("thumb", TouchQuality::Askew);
    const Answer askew = send(kCaptureRead);
    ASSERT_EQ(askew.ret, cosret::OK);
    EXPECT_EQ(askew.data, expectedFrame(*thumb, "thumb", 3, TouchQuality::Askew));
    EXPECT_NE(askew.data, expectedFrame(*thumb, "thumb", 3, TouchQuality::Pressed));

    EXPECT_EQ(send(kCaptureAbort).ret, cosret::OK);
    EXPECT_EQ(send(kCaptureRead).ret, cosret::DEV_STATE_INVALID);
}

// The ridge ink of a frame: its darkness summed over the cells.
long inkOf(const Bytes& frame) {
    long ink = 0;
    // A black cell adds 255 and a white one nothing. 64 * 80 cells reach at most 1305600, which
    // fits even a 32-bit long.
    for (uint8_t cell : frame) {
        ink += 255 - cell;
    }
    return ink;
}

// Pressed and dry touches are good touches of wet and of dry skin: neither is the plain
// touch of its placement, and of one placement the pressed touch leaves more ridge ink
// than the dry one.
TEST_F(CaptureTest, PressedAndDryTouchesShowWetAndDrySkin) {
    const std::optional<fpsynth::Finger> thumb = fpsynth::makeFinger(emu::fingerSeed("thumb"));
    ASSERT_TRUE(thumb);
    ASSERT_EQ(send(kStart, {0x01}).ret, cosret::OK);
    const struct {
        const char* command;
        TouchQuality quality;
    } cases[] = {{"touch thumb pressed", TouchQuality::Pressed},
                 {"touch thumb dry", TouchQuality::Dry}};
    // One start covers both reads. The pressed touch takes index 0 and moves the module on, so the
    // dry one has to be compared at 1.
    uint64_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(module->commands().execute(c.command), "ok");
        const Answer touch = send(kCaptureRead);
        ASSERT_EQ(touch.ret, cosret::OK);
        EXPECT_EQ(touch.data, expectedFrame(*thumb, "thumb", index, c.quality));
        EXPECT_NE(touch.data, expectedFrame(*thumb, "thumb", index));
        // Both frames are drawn here at one index, since the module's own two touches also differ
        // in placement and their ink wouldn't compare fairly.
        EXPECT_GT(inkOf(expectedFrame(*thumb, "thumb", index, TouchQuality::Pressed)),
                  inkOf(expectedFrame(*thumb, "thumb", index, TouchQuality::Dry)));
        ++index;
    }
}

TEST_F(CaptureTest, FingersDifferAndFramesLookLikeRidges) {
    module->fingers().touch("index");
    const Answer index = send(kFrame, {0x00});
    module->fingers().touch("ring");
    const Answer ring = send(kFrame, {0x00});
    ASSERT_EQ(index.ret, cosret::OK);
    ASSERT_EQ(ring.ret, cosret::OK);
    EXPECT_NE(index.data, ring.data);
    // Ridges and valleys: many grey levels, dark and light both present.
    const std::set<uint8_t> levels(index.data.begin(), index.data.end());
    EXPECT_GT(levels.size(), 40u);
    const auto [low, high] = std::minmax_element(index.data.begin(), index.data.end());
    EXPECT_GT(*high - *low, 100);
}

TEST_F(CaptureTest, AnImmediateFrameNeedsAFingerAndLeavesTheTouchUnread) {
    EXPECT_EQ(send(kFrame, {0x00}).ret, cosret::DEV_FP_NO_FINGER);
    // There is still no finger at this point, yet the error is a different one, so the missing
    // data byte is noticed first.
    EXPECT_EQ(send(kFrame).ret, cosret::DEV_FP_COMMON_ERROR);
    module->fingers().touch("little");
    const Answer frame = send(kFrame, {0x00});
    ASSERT_EQ(frame.ret, cosret::OK);
    // The touch came before the start and has already been shown by kFrame, but the capture read
    // still finds it and returns the same frame.
    ASSERT_EQ(send(kStart, {0x01}).ret, cosret::OK);
    EXPECT_EQ(send(kCaptureRead).data, frame.data);
}

TEST_F(CaptureTest, SensorParametersKeepTheFirstThreeBytesWritten) {
    const Answer defaults = send(kReadParams);
    ASSERT_EQ(defaults.ret, cosret::OK);
    EXPECT_EQ(defaults.data, (Bytes{0x20, 0x80, 0x08}));
    // Sixteen bytes are accepted although three are kept. The three-byte write further down is
    // refused, and the values 7, 200 and 1 stay in place.
    Bytes params(16, 0);
    params[0] = 7;
    params[1] = 200;
    params[2] = 1;
    EXPECT_EQ(send(kWriteParams, params).ret, cosret::OK);
    EXPECT_EQ(send(kReadParams).data, (Bytes{7, 200, 1}));
    EXPECT_EQ(module->commands().execute("sensor-params"), "ok 7 200 1");
    EXPECT_EQ(send(kWriteParams, {1, 2, 3}).ret, cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(send(kReadParams).data, (Bytes{7, 200, 1}));
}

TEST(CaptureFrames, EveryReachableIdentityHasItsSensor) {
    const std::pair<emu::UsbIdentity, size_t> cases[] = {
        {emu::kCommon80Module, 64 * 80},
        {emu::kTR387CModule, 64 * 80},
        {emu::kCommon96Module, 96 * 96},
        {emu::kCommon160Module, 160 * 160},
    };
    // Frames have one byte per cell, so width times height is also the length of the data a
    // capture returns, such as 5120 for 64 by 80.
    for (const auto& [usb, size] : cases) {
        const emu::SensorFrame sensor = emu::sensorFrameOf(usb);
        EXPECT_EQ(static_cast<size_t>(sensor.width) * sensor.height, size) << usb.productId;
    }
    // A small print is enough for the frame's size.
    const std::optional<fpsynth::Finger> finger = fpsynth::makeFinger(1, {256, 256});
    ASSERT_TRUE(finger);
    EXPECT_EQ(emu::touchFrame(*finger, 1, TouchQuality::Accepted,
                              emu::sensorFrameOf(emu::kCommon160Module))
                  .size(),
              160u * 160u);
    // Names and touch indices must lead to different seeds. If two of them matched, separate
    // fingers or placements could give the same frame and the inequality checks above would fail.
    EXPECT_NE(emu::fingerSeed("a"), emu::fingerSeed("b"));
    EXPECT_NE(emu::touchSeed("a", 0), emu::touchSeed("a", 1));
}

}  // namespace
