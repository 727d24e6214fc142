/*
 * Runs the serial modules that match on the host through enrolment, verification, listing and
 * deletion, with an emulated module capturing whichever finger the test presents. Enrolment and
 * verification are started by one call and then driven by polling their state, with the finger put
 * down between polls. Templates and decision data are files under the fixture's roots, so module
 * objects of different classes can see the same slots, and the tests check which of these files
 * they share.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOSFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/HostMatchTestSupport.h"
#include "tests/unit/fpmodule/SerialModuleTestSupport.h"

// The host-matching and capture modules on a serial line, against the emulated module
// that captures the presented finger.
namespace {

using fptest::HostMatchFiles;

class SerialHostMatch : public fptest::SerialModuleTest {
  protected:
    // The base class sets up first and tears down last, because api works over the transport that
    // belongs to it.
    void SetUp() override {
        fptest::SerialModuleTest::SetUp();
        api = std::make_unique<FPAPI_SerialMOH80FPModule>(&transport, files.roots);
    }
    void TearDown() override {
        api.reset();
        fptest::SerialModuleTest::TearDown();
    }

    // Enrols `finger` into `slot`, one touch a capture, until the enrolment ends.
    COSAPI_RET enrol(FPAPI* moduleApi, uint64_t slot, const std::string& finger) {
        const _COSAPI_EnrollFPMessage message =
            fptest::enrollMessage(slot, HostMatchFiles::kEnrollCount);
        EXPECT_EQ(moduleApi->enrollFP(device(), &ctx, &message), cosret::OK);
        COSAPI_RET ret = cosret::DEV_WAITING;
        // A good or redundant touch asks for another one; any other code ends the enrolment. The
        // limit of 40 keeps a stuck enrolment from looping forever, and the code then returned is
        // not OK, so the caller's check fails.
        for (int i = 0; i < 40; ++i) {
            fingers().touch(finger);
            ret = moduleApi->getEnrollFPState(device(), &ctx, nullptr, nullptr);
            if (ret != cosret::DEV_FP_GOOD_FINGER && ret != cosret::DEV_FP_REDUNDANT) {
                break;
            }
        }
        fingers().lift();
        return ret;
    }

    // Verifies the finger `finger` against every stored slot.
    COSAPI_RET verify(const std::string& finger, _COSAPI_VerifyFPResult* results,
                      unsigned long* count) {
        _COSAPI_FPRecord stored[8] = {};
        unsigned long listed = 8;
        EXPECT_EQ(api->getFPList(device(), &ctx, stored, &listed), cosret::OK);
        _COSAPI_VerifyFPMessage message{};
        message.mode = COSAPI_VERIFY_LIST;
        message.list = stored;
        message.count = listed;
        COSAPI_RET ret = api->verifyFP(device(), &ctx, &message);
        if (ret != cosret::OK) {
            return ret;
        }
        // No finger may be down yet: the first poll has to report waiting, and only the poll after
        // the touch gives the verdict.
        EXPECT_EQ(api->getVerifyFPState(device(), &ctx, nullptr, results, count),
                  cosret::DEV_WAITING);
        fingers().touch(finger);
        ret = api->getVerifyFPState(device(), &ctx, nullptr, results, count);
        fingers().lift();
        return ret;
    }

    std::string serialDecisionFile() const {
        return files.roots.algorithm + "/trfingeralg/RA520/dec_data.bin";
    }

    HostMatchFiles files;
    std::unique_ptr<FPAPI_SerialMOH80FPModule> api;
};

TEST_F(SerialHostMatch, EnrolVerifyListAndDelete) {
    ASSERT_EQ(enrol(api.get(), 2, "thumb"), cosret::OK);
    ASSERT_EQ(enrol(api.get(), 5, "index"), cosret::OK);
    // One 0x21 body for each capture of the two enrolments. This is checked before verify is
    // called, since it would capture again.
    EXPECT_EQ(bodiesOf(0x21).size(), 2 * HostMatchFiles::kEnrollCount);

    _COSAPI_VerifyFPResult results[4] = {};
    unsigned long count = 4;
    ASSERT_EQ(verify("thumb", results, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(results[0].record.index, 2u);
    // count is capacity going in and number of matches coming out, so it is set again before each
    // verification.
    count = 4;
    EXPECT_EQ(verify("little", results, &count), cosret::DEV_FP_COMMON_ERROR);

    const _COSAPI_FPRecord two = fptest::indexRecord(2);
    ASSERT_EQ(api->deleteFP(device(), &ctx, &two, 1), cosret::OK);
    ASSERT_EQ(api->getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
    count = 4;
    EXPECT_EQ(verify("thumb", results, &count), cosret::DEV_FP_COMMON_ERROR);
}

TEST_F(SerialHostMatch, DecisionDataApartFromTheConfigurableModules) {
    ASSERT_EQ(enrol(api.get(), 0, "ring"), cosret::OK);
    EXPECT_EQ(svctest::readWhole(serialDecisionFile()).size(), 64u);
    EXPECT_FALSE(HostMatchFiles::exists(files.decisionFile()));
    // The USB class lists the template file the serial one wrote.
    const auto usb = files.moduleApi(static_cast<BaseAPIEx_WBFKey*>(nullptr));
    _COSAPI_FPRecord listed[2] = {};
    unsigned long listedCount = 2;
    ASSERT_EQ(usb->getFPList(nullptr, &ctx, listed, &listedCount), cosret::OK);
    ASSERT_EQ(listedCount, 1u);
    EXPECT_EQ(listed[0].index, 0u);

    // The serial twin of the configurable module keeps the other file, and reads the
    // template files the fixed one wrote.
    FPAPI_SerialMOHG3FPModule configurable(&transport, "RA520", 19, HostMatchFiles::kEnrollCount,
                                           64, 80, 0, 0, 57, 46, 1, 1, 0, files.roots);
    api.reset();
    ASSERT_EQ(enrol(&configurable, 1, "thumb"), cosret::OK);
    EXPECT_EQ(svctest::readWhole(files.decisionFile()).size(), 64u);
    unsigned long count = 0;
    ASSERT_EQ(configurable.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    // Slot 0 comes from the fixed module and slot 1 from this one, so both use the same template
    // directory although their decision files differ.
    EXPECT_EQ(count, 2u);
}

TEST_F(SerialHostMatch, FrameImagesOnlyOnTheCaptureModule) {
    api.reset();
    FPAPI_SerialMOHFPModule capture(&transport, 0);
    FPAPI_SerialMOSFPModule sensor(&transport);
    fingers().touch("thumb");
    unsigned long length = 0;
    // The refusal comes first because the check for an empty line would fail once the capture
    // module has sent its command.
    EXPECT_EQ(sensor.getSensorImage(device(), &ctx, 4, nullptr, &length), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(line->writes().empty());
    ASSERT_EQ(capture.getSensorImage(device(), &ctx, 4, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodiesOf(0x22), (std::vector<fptest::Bytes>{{0x22, 0x00}}));
    // The size query alone sends one capture command and reports 64 * 80 = 5120 bytes.
    EXPECT_EQ(length, 64u * 80u);
}

}  // namespace
