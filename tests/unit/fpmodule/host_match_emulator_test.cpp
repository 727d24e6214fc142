/*
 * Walks enrolment, verification, listing and deletion through the API while the emulator's finger
 * object plays the user. A test touches or lifts a finger and then polls a state call, whose
 * return code reports the progress. Templates and decision data live in the files of
 * HostMatchFiles, which the tests read to see what an operation left on disk. A start call must
 * come before its state calls, and once the operation has ended they answer DEV_STATE_INVALID
 * until the next start.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/HostMatchTestSupport.h"

// The host-matching module API against the emulated module: the module captures the
// presented finger, the host algorithm enrols and matches.
namespace {

using emu::TouchQuality;
using fptest::HostMatchFiles;

class HostMatchEmulator : public transporttest::ModuleTest {
  protected:
    void SetUp() override {
        transporttest::ModuleTest::SetUp();
        api = files.moduleApi(&transport);
    }
    void TearDown() override {
        // The API was given a pointer to transport and works on the device of the base fixture, so
        // it is released before that fixture is torn down.
        api.reset();
        transporttest::ModuleTest::TearDown();
    }

    emu::FingerprintFamily& fingers() { return module->fingers(); }

    // Makes a new touch for the poll to capture. Polling again without one would answer
    // DEV_FP_WAIT_FINGEROFF, because the finger is still the one already taken.
    COSAPI_RET enrolTouch(const std::string& finger, _COSAPI_FPRecord* record = nullptr,
                          TouchQuality quality = TouchQuality::Accepted) {
        fingers().touch(finger, quality);
        return api->getEnrollFPState(device, &ctx, nullptr, record);
    }

    // Enrols `finger` into `slot`, one touch a capture, until the enrolment ends.
    std::vector<COSAPI_RET> enrol(uint64_t slot, const std::string& finger) {
        const _COSAPI_EnrollFPMessage message =
            fptest::enrollMessage(slot, HostMatchFiles::kEnrollCount);
        EXPECT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
        std::vector<COSAPI_RET> statuses;
        // Redundant captures prolong the enrolment, so the number of polls is not fixed. The bound
        // of 40 stops an enrolment that makes no progress, which the caller then sees as a last
        // status other than OK.
        for (int i = 0; i < 40; ++i) {
            statuses.push_back(enrolTouch(finger));
            if (statuses.back() != cosret::DEV_FP_GOOD_FINGER &&
                statuses.back() != cosret::DEV_FP_REDUNDANT) {
                break;
            }
        }
        fingers().lift();
        return statuses;
    }

    // Starts a verification against every stored slot, as the service lists them.
    COSAPI_RET startVerify() {
        // This array is gone when startVerify returns, so the state calls that follow cannot
        // depend on the caller's list.
        _COSAPI_FPRecord stored[8] = {};
        unsigned long count = 8;
        EXPECT_EQ(api->getFPList(device, &ctx, stored, &count), cosret::OK);
        _COSAPI_VerifyFPMessage message{};
        message.mode = COSAPI_VERIFY_LIST;
        message.list = stored;
        message.count = count;
        return api->verifyFP(device, &ctx, &message);
    }

    COSAPI_RET verifyState(_COSAPI_VerifyFPResult* results, unsigned long* count) {
        return api->getVerifyFPState(device, &ctx, nullptr, results, count);
    }

    BaseAPIEx_WBFKey transport;
    HostMatchFiles files;
    std::unique_ptr<FPAPI_WBFMOHG3FPModule> api;
};

TEST_F(HostMatchEmulator, EnrolmentTakesSixteenCapturesInTheStatusSequence) {
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(6, HostMatchFiles::kEnrollCount);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    // Nothing on the sensor, then the same touch still there: the enrolment waits.
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_WAITING);
    EXPECT_EQ(enrolTouch("thumb"), cosret::DEV_FP_GOOD_FINGER);
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_FP_WAIT_FINGEROFF);
    // A bad image is reported but does not count towards the enrolment, as the count in the loop
    // below shows.
    EXPECT_EQ(enrolTouch("thumb", nullptr, TouchQuality::Bad), cosret::DEV_FP_BAD_IMAGE);
    std::vector<COSAPI_RET> statuses;
    _COSAPI_FPRecord record{};
    // Taking 16 for kEnrollCount, one good capture was made above, so the loop makes the other 15:
    // fourteen DEV_FP_GOOD_FINGER, which is 16 - 2, and then the OK that ends the enrolment.
    for (uint64_t capture = 1; capture < HostMatchFiles::kEnrollCount; ++capture) {
        statuses.push_back(enrolTouch("thumb", &record));
    }
    std::vector<COSAPI_RET> expected(HostMatchFiles::kEnrollCount - 2, cosret::DEV_FP_GOOD_FINGER);
    expected.push_back(cosret::OK);
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 6u);
    EXPECT_TRUE(HostMatchFiles::exists(files.slotFile(6)));
    EXPECT_EQ(svctest::readWhole(files.decisionFile()).size(), 64u);
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_STATE_INVALID);
}

TEST_F(HostMatchEmulator, VerificationNamesTheSlotOfTheSameFingerOnly) {
    ASSERT_EQ(enrol(2, "thumb").back(), cosret::OK);
    ASSERT_EQ(enrol(5, "index").back(), cosret::OK);

    ASSERT_EQ(startVerify(), cosret::OK);
    _COSAPI_VerifyFPResult results[4] = {};
    unsigned long count = 4;
    EXPECT_EQ(verifyState(results, &count), cosret::DEV_WAITING);
    fingers().touch("thumb");
    ASSERT_EQ(verifyState(results, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(results[0].record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(results[0].record.index, 2u);

    // The finger left on the sensor is not taken again: it must lift first.
    ASSERT_EQ(startVerify(), cosret::OK);
    // The match above set count to 1, so the room of the array has to be stated again before each
    // verification.
    count = 4;
    EXPECT_EQ(verifyState(results, &count), cosret::DEV_FP_WAIT_FINGEROFF);
    fingers().lift();
    EXPECT_EQ(verifyState(results, &count), cosret::DEV_WAITING);
    fingers().touch("little");
    EXPECT_EQ(verifyState(results, &count), cosret::DEV_FP_COMMON_ERROR);
    // A verification without a match leaves count at the room passed in, so a caller must go by
    // the return code and not by count.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(verifyState(results, &count), cosret::DEV_STATE_INVALID);
}

TEST_F(HostMatchEmulator, DecisionDataIsSavedByEnrolmentsAndReadAtEachStart) {
    // No decision file exists until an enrolment has saved one, so the bytes compared later stem
    // from the enrolment of "ring".
    EXPECT_FALSE(HostMatchFiles::exists(files.decisionFile()));
    ASSERT_EQ(enrol(0, "ring").back(), cosret::OK);
    const std::string saved = svctest::readWhole(files.decisionFile());
    ASSERT_EQ(saved.size(), 64u);

    // A verification reads it and leaves it as it was.
    ASSERT_EQ(startVerify(), cosret::OK);
    unsigned long count = 1;
    // A null result array is accepted; the return code alone then tells whether the finger
    // matched.
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_WAITING);
    fingers().touch("ring");
    EXPECT_EQ(verifyState(nullptr, &count), cosret::OK);
    EXPECT_EQ(svctest::readWhole(files.decisionFile()), saved);

    // One of another size is passed over as a missing one: the verification starts.
    svctest::writeText(files.decisionFile(), saved + saved);
    EXPECT_EQ(startVerify(), cosret::OK);
    // The 128 bytes are still there: a start neither cuts nor replaces a file that it could not
    // use.
    EXPECT_EQ(svctest::readWhole(files.decisionFile()), saved + saved);
}

TEST_F(HostMatchEmulator, DeletedSlotsAreGoneFromListAndMatch) {
    ASSERT_EQ(enrol(1, "thumb").back(), cosret::OK);
    ASSERT_EQ(enrol(3, "index").back(), cosret::OK);
    const _COSAPI_FPRecord one = fptest::indexRecord(1);
    ASSERT_EQ(api->deleteFP(device, &ctx, &one, 1), cosret::OK);
    unsigned long count = 0;
    ASSERT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);

    ASSERT_EQ(startVerify(), cosret::OK);
    count = 1;
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_WAITING);
    fingers().touch("thumb");
    // Slot 3 is still compared but holds another finger, and the deleted slot 1 no longer gives
    // "thumb" a match.
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_FP_COMMON_ERROR);

    // A null record with a count of 0 asks for every slot to be deleted, and the template
    // directory itself goes with them.
    ASSERT_EQ(api->deleteFP(device, &ctx, nullptr, 0), cosret::OK);
    ASSERT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(HostMatchFiles::exists(files.roots.templates));
}

}  // namespace
