/*
 * Tests the serial BIOS module class against an emulated module by comparing both the returned
 * codes and the command bytes sent down the line. Sensor images, calibration and abort reach the
 * module; listing, enrolment, matching and deletion are refused without any traffic. The fixture's
 * base class supplies the transport, the line and the fingers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/SerialModuleTestSupport.h"

namespace {

using fptest::Bytes;

class SerialBiosModule : public fptest::SerialModuleTest {
  protected:
    FPAPI_SerialBIOSFPModule api{&transport};
};

TEST_F(SerialBiosModule, SensorImagesByTypeAndLengthRule) {
    fingers().touch("thumb");
    struct Case {
        unsigned char type;
        uint8_t command;
    };
    // Three calls are made for each type: a size query, a buffer one byte short and one with five
    // to spare. Each sends the command, hence three bodies, so even the size query needs a finger
    // on the sensor. A short buffer leaves the length alone; a larger one has it cut to the image
    // size.
    for (const Case& c : {Case{0, 0x43}, Case{1, 0x44}, Case{2, 0x45}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        unsigned long length = 0;
        ASSERT_EQ(api.getSensorImage(device(), &ctx, c.type, nullptr, &length), cosret::OK);
        ASSERT_GT(length, 1u);
        std::vector<unsigned char> image(length);
        unsigned long shorter = length - 1;
        EXPECT_EQ(api.getSensorImage(device(), &ctx, c.type, image.data(), &shorter),
                  cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(shorter, length - 1);
        unsigned long room = length + 5;
        EXPECT_EQ(api.getSensorImage(device(), &ctx, c.type, image.data(), &room), cosret::OK);
        EXPECT_EQ(room, length);
        EXPECT_EQ(bodiesOf(c.command).size(), 3u);
    }
    // An unknown type and a null length are both refused before anything is sent, so the write
    // count must not move.
    const size_t sent = line->writes().size();
    unsigned long length = 0;
    EXPECT_EQ(api.getSensorImage(device(), &ctx, 3, nullptr, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getSensorImage(device(), &ctx, 0, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(line->writes().size(), sent);
    fingers().lift();
    EXPECT_EQ(api.getSensorImage(device(), &ctx, 0, nullptr, &length), cosret::DEV_FP_NO_FINGER);
}

TEST_F(SerialBiosModule, CalibrationAndAbortAreOneCommandEach) {
    EXPECT_EQ(api.calibrateFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(api.abortFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(module.bodies(), (std::vector<Bytes>{{0x40}, {0xF2}}));
}

TEST_F(SerialBiosModule, ListEnrolmentMatchAndDeleteAreNotSupported) {
    unsigned long count = 0;
    EXPECT_EQ(api.getFPList(device(), &ctx, nullptr, &count), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getFPListBios(device(), &ctx, nullptr, &count), cosret::NOT_SUPPORTED);
    const _COSAPI_EnrollFPMessage enrol = fptest::enrollMessage(1, 1);
    EXPECT_EQ(api.enrollFP(device(), &ctx, &enrol), cosret::NOT_SUPPORTED);
    _COSAPI_VerifyFPMessage match = fptest::rangeMessage(0, 4);
    EXPECT_EQ(api.verifyFP(device(), &ctx, &match), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.deleteFP(device(), &ctx, nullptr, 0), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(line->writes().empty());
}

// Needs no fixture: without a transport the calls must fail before they use the device, which is
// null here.
TEST(SerialBiosModuleGuards, MissingTransport) {
    FPAPI_SerialBIOSFPModule api(nullptr);
    _cosDeviceContext ctx{};
    unsigned long length = 0;
    EXPECT_EQ(api.calibrateFP(nullptr, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.abortFP(nullptr, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.getSensorImage(nullptr, &ctx, 0, nullptr, &length), cosret::BASEAPI_INVALID);
}

}  // namespace
