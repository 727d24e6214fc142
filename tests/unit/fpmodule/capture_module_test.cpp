/*
 * Checks the capture-type module classes against a scripted module: which command and data each
 * call sends, and how the answer comes back to the caller. The fixture gives the image,
 * calibration and abort commands a successful answer, and single tests replace an answer where
 * they need another status or length. What reached the module is read back from the record of sent
 * commands, which shows that unsupported requests are refused before anything goes out. The guards
 * at the end run without a transport at all.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOSFPModule.h"
#include "tests/unit/fpmodule/CaptureModuleTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CaptureModule : public fptest::ScriptedModuleTest {
  protected:
    void SetUp() override {
        fptest::ScriptedModuleTest::SetUp();
        for (uint8_t command : {0x22, 0x43, 0x44, 0x45}) {
            answer(command, 0x00, kImage);
        }
        for (uint8_t command : {0x40, 0xF2}) {
            answer(command, 0x00);
        }
    }

    // Five bytes, so that a buffer of four is just too small and one of eight has room to spare.
    const Bytes kImage = {9, 8, 7, 6, 5};
};

// An empty `sent` means that the call must be refused without any traffic.
struct ImageCase {
    unsigned char type;
    COSAPI_RET status;
    std::vector<std::pair<uint8_t, Bytes>> sent;  // what reaches the module
};

TEST_F(CaptureModule, ImageTypesSendTheirCommands) {
    const ImageCase cases[] = {
        {0, cosret::OK, {{0x43, {}}}},     {1, cosret::OK, {{0x44, {}}}},
        {2, cosret::OK, {{0x45, {}}}},     {4, cosret::OK, {{0x22, {0x00}}}},
        {3, cosret::NOT_SUPPORTED, {}},    {5, cosret::NOT_SUPPORTED, {}},
        {0xFF, cosret::NOT_SUPPORTED, {}},
    };
    FPAPI_WBFMOH96FPModule api(&transport);
    // The record of sent commands grows across the cases, so this marks where the current one
    // begins.
    size_t before = 0;
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        unsigned long length = 0;
        // A null buffer asks for the length alone, yet the command still goes out, since the
        // length is known from the module's answer.
        EXPECT_EQ(api.getSensorImage(device, &ctx, c.type, nullptr, &length), c.status);
        const auto all = sent();
        const std::vector<std::pair<uint8_t, Bytes>> now(all.begin() + before, all.end());
        EXPECT_EQ(now, c.sent);
        before = all.size();
        if (c.status == cosret::OK) {
            EXPECT_EQ(length, kImage.size());
        }
    }
}

TEST_F(CaptureModule, TheSensorModuleOffersNoFrameImage) {
    FPAPI_WBFMOSFPModule api(&transport);
    unsigned long length = 0;
    EXPECT_EQ(api.getSensorImage(device, &ctx, 4, nullptr, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getSensorImage(device, &ctx, 2, nullptr, &length), cosret::OK);
    // The list holds just the command of type 2, so the refused type 4 before it sent nothing.
    EXPECT_EQ(sentCommands(), Bytes({0x45}));
    _COSAPI_FPSensorParam param{};
    EXPECT_EQ(api.getFPSensorParam(device, &ctx, &param), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.setFPSensorParam(device, &ctx, &param), cosret::NOT_SUPPORTED);
}

TEST_F(CaptureModule, RepliesFollowTheLengthRule) {
    FPAPI_WBFMOH160FPModule api(&transport);
    unsigned char buffer[8] = {};
    unsigned long length = kImage.size() - 1;
    EXPECT_EQ(api.getSensorImage(device, &ctx, 0, buffer, &length), cosret::BUFFER_TOO_SMALL);
    // Unlike the path query of the image store, a short buffer leaves the length as the caller
    // gave it and the buffer untouched; the needed size comes from a call with a null buffer.
    EXPECT_EQ(length, kImage.size() - 1);
    EXPECT_EQ(buffer[0], 0);
    length = sizeof(buffer);
    ASSERT_EQ(api.captureFrame(device, &ctx, 3, buffer, &length), cosret::OK);
    EXPECT_EQ(Bytes(buffer, buffer + length), kImage);
    // The second argument of captureFrame travels as the single data byte of 0x22; image type 4
    // sends the same command with 0.
    EXPECT_EQ(sent().back(), std::make_pair(uint8_t{0x22}, Bytes{3}));
    EXPECT_EQ(api.captureFrame(device, &ctx, 1, nullptr, nullptr), cosret::ARGUMENTBAD);
    // Type 3 is unsupported, but the missing length is reported first: arguments are checked
    // before the type.
    EXPECT_EQ(api.getSensorImage(device, &ctx, 3, nullptr, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(CaptureModule, SensorParametersTakeTheLowBytes) {
    FPAPI_WBFMOHFPModule api(&transport, 1);
    answer(0x47, 0x00);
    // Each parameter is cut to its lowest byte: 0x1234 is sent as 0x34 and 0x10007 as 0x07. The
    // other 13 of the 16 data bytes stay zero.
    const _COSAPI_FPSensorParam written{0x1234, 0xFF, 0x10007};
    ASSERT_EQ(api.setFPSensorParam(device, &ctx, &written), cosret::OK);
    Bytes expected(16, 0);
    expected[0] = 0x34;
    expected[1] = 0xFF;
    expected[2] = 0x07;
    EXPECT_EQ(sent().back(), std::make_pair(uint8_t{0x47}, expected));

    // Three bytes fill the three parameters and the fourth is not handed out. 0x81 has its top bit
    // set, so a signed conversion on the way would show.
    answer(0x46, 0x00, {0x81, 0x02, 0x03, 0x04});
    _COSAPI_FPSensorParam read{7, 7, 7};
    ASSERT_EQ(api.getFPSensorParam(device, &ctx, &read), cosret::OK);
    EXPECT_EQ(read.param1, 0x81u);
    EXPECT_EQ(read.param2, 0x02u);
    EXPECT_EQ(read.param3, 0x03u);

    // Two bytes cannot fill three parameters, so the answer is refused as a whole.
    answer(0x46, 0x00, {0x01, 0x02});
    EXPECT_EQ(api.getFPSensorParam(device, &ctx, &read), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(api.getFPSensorParam(device, &ctx, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.setFPSensorParam(device, &ctx, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(CaptureModule, AbortAndCalibrationMapTheModuleStatus) {
    FPAPI_WBFMOH96FPModule api(&transport);
    EXPECT_EQ(api.abortFP(device, &ctx), cosret::OK);
    answer(0x40, 0xF7);
    EXPECT_EQ(api.calibrateFP(device, &ctx), cosret::DEV_TIMEOUT);
    // Taken before the two unsupported calls below, so it covers the abort and the calibration
    // alone.
    EXPECT_EQ(sentCommands(), Bytes({0xF2, 0x40}));
    EXPECT_EQ(api.enrollFP(device, &ctx, nullptr), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getFPList(device, &ctx, nullptr, nullptr), cosret::NOT_SUPPORTED);
}

TEST(CaptureModuleGuards, AMissingTransportComesBeforeTheArguments) {
    std::unique_ptr<WBFCaptureFPModule> apis[] = {
        std::make_unique<FPAPI_WBFMOHFPModule>(nullptr, 0),
        std::make_unique<FPAPI_WBFMOH96FPModule>(nullptr),
        std::make_unique<FPAPI_WBFMOH160FPModule>(nullptr),
    };
    for (auto& api : apis) {
        EXPECT_EQ(api->abortFP(nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->calibrateFP(nullptr, nullptr), cosret::BASEAPI_INVALID);
        // With a transport, type 3 and a null length give ARGUMENTBAD; the different code here
        // proves that the transport is looked at first.
        EXPECT_EQ(api->getSensorImage(nullptr, nullptr, 3, nullptr, nullptr),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->captureFrame(nullptr, nullptr, 0, nullptr, nullptr),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->setFPSensorParam(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->getFPSensorParam(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
    }
    FPAPI_WBFMOSFPModule sensor(nullptr);
    EXPECT_EQ(sensor.getSensorImage(nullptr, nullptr, 0, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
}

}  // namespace
