#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/unit/service/worker_test_support.h"

namespace {

using namespace workertest;
using cosret::DEV_FP_BAD_IMAGE;
using cosret::DEV_FP_GOOD_FINGER;
using cosret::DEV_FP_NOT_FULL_FINGER;
using cosret::DEV_FP_SIMILAR;
using cosret::DEV_FP_WAIT_FINGEROFF;
using cosret::DEV_WAITING;

class EnrollWorker : public ::testing::Test {
  protected:
    // Runs one enrolment to its end and gives its signals.
    std::vector<Signal> enrolToEnd() {
        service.Enroll("alice", "thumb");
        EXPECT_TRUE(service.workerEnded());
        return service.reports();
    }

    // No road leaves the module's answer without a time limit.
    void TearDown() override { EXPECT_EQ(module.unlimited, std::vector<std::string>{}); }

    ScriptedModule module;
    TestService service{module};
};

TEST_F(EnrollWorker, FiveTouchesReportEachStageThenCompletion) {
    module.m_slots = {0, 1, 3};
    module.enrollTouches({DEV_FP_GOOD_FINGER, DEV_FP_WAIT_FINGEROFF, DEV_FP_GOOD_FINGER,
                          DEV_WAITING, DEV_FP_GOOD_FINGER, DEV_WAITING, DEV_FP_GOOD_FINGER,
                          DEV_WAITING, DEV_FP_GOOD_FINGER, cosret::OK});
    const std::vector<Signal> expected = {enroll(2, progress(33)),
                                          enroll(2, progress(50)),
                                          enroll(2, progress(66)),
                                          enroll(2, progress(83)),
                                          enroll(2, progress(83)),
                                          enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
    EXPECT_EQ(module.m_enrolledSlot, 2u);  // the lowest free slot
    EXPECT_EQ(module.m_touchCount, 5u);
    EXPECT_EQ(service.m_stored, std::vector<std::string>{"alice"});
    EXPECT_TRUE(locksFree(service));
    // The start and the slot table have limits of their own; the state polls take the
    // connection's options, and their family its own limit.
    const std::map<std::string, uint64_t> limits = {
        {"abort", 300}, {"enroll", 2000}, {"enroll-state", 300}, {"list", 2000}};
    EXPECT_EQ(module.limits, limits);
}

// A success read before any touch of the enrolment was reported (the copy of the start's
// answer sent twice, or an answer late past its command) is the enrolment's only when the
// module holds the slot it enrolled into. Refused, it stores no record, deletes nothing and
// leaves the module's enrolment with an abort.
TEST_F(EnrollWorker, ASuccessBeforeAnyTouchNeedsTheSlotOnTheModule) {
    module.m_slots = {0, 1};
    module.m_straySuccesses = 1;
    EXPECT_EQ(enrolToEnd(), std::vector<Signal>{enroll(1, subcode(1))});
    EXPECT_EQ(service.m_stored, std::vector<std::string>{});
    EXPECT_EQ(module.count("delete"), 0u);
    EXPECT_EQ(module.m_slots, (std::vector<uint64_t>{0, 1}));
    const std::vector<std::string> tail = {"enroll", "enroll-state", "list", "abort"};
    const std::vector<std::string> commands = module.commands();
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), commands.end() - 4));

    // A module that needs one touch reports nothing but the success: the slot is there.
    service.clearReports();
    module.enrollTouches({cosret::OK});
    const std::vector<Signal> expected = {enroll(2, progress(100)), enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
    EXPECT_EQ(service.m_stored, std::vector<std::string>{"alice"});
    EXPECT_EQ(module.m_slots, (std::vector<uint64_t>{0, 1, 2}));
}

TEST_F(EnrollWorker, OneRetrySignalPerChangeOfStatus) {
    module.enrollTouches({DEV_FP_NOT_FULL_FINGER, DEV_FP_NOT_FULL_FINGER, DEV_FP_BAD_IMAGE,
                          DEV_FP_NOT_FULL_FINGER, DEV_FP_SIMILAR, DEV_FP_WAIT_FINGEROFF,
                          DEV_FP_GOOD_FINGER, cosret::OK});
    // The similar touch counts as a stage but reads as a retry.
    const std::vector<Signal> expected = {enroll(3, subcode(2)),
                                          enroll(3, subcode(2)),
                                          enroll(3, subcode(2)),
                                          enroll(3, subcode(3)),
                                          enroll(2, progress(50)),
                                          enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
}

// Stages the worker reads back to back (it paused for a list request while the
// finger touched twice) are each a stage; repeated retries are not.
TEST_F(EnrollWorker, StagesReadBackToBackAreEachReported) {
    module.enrollTouches({DEV_FP_GOOD_FINGER, DEV_FP_GOOD_FINGER, DEV_FP_SIMILAR, DEV_FP_SIMILAR,
                          DEV_FP_GOOD_FINGER, cosret::OK});
    const std::vector<Signal> expected = {enroll(2, progress(33)),
                                          enroll(2, progress(50)),
                                          enroll(3, subcode(3)),
                                          enroll(3, subcode(3)),
                                          enroll(2, progress(83)),
                                          enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
}

// A slot table that did not fit its read (another command's answer) is read once more; a
// read that failed otherwise, or twice, ends the enrolment before it starts.
TEST_F(EnrollWorker, AMisfitSlotTableIsReadOnceMore) {
    module.listResults = {cosret::RECEIVE_DATA_INVALID};
    module.enrollTouches({DEV_FP_GOOD_FINGER, cosret::OK});
    const std::vector<Signal> completed = {enroll(2, progress(33)), enroll(2, progress(100)),
                                           enroll(0)};
    EXPECT_EQ(enrolToEnd(), completed);
    EXPECT_EQ(module.count("list"), 2u);
    for (auto results :
         {std::deque<COSAPI_RET>{cosret::RECEIVE_DATA_INVALID, cosret::RECEIVE_DATA_INVALID},
          std::deque<COSAPI_RET>{cosret::DEV_TIMEOUT}}) {
        service.clearReports();
        module.listResults = results;
        EXPECT_EQ(enrolToEnd(), std::vector<Signal>{enroll(1, subcode(1))});
        EXPECT_EQ(module.count("enroll"), 1u);
    }
    EXPECT_EQ(module.count("list"), 5u);
}

TEST_F(EnrollWorker, FullSlotRangeStartsNothing) {
    module.m_slots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
    EXPECT_EQ(enrolToEnd(), std::vector<Signal>{enroll(1, subcode(4))});
    EXPECT_EQ(module.count("enroll"), 0u);
    EXPECT_EQ(module.count("enroll-state"), 0u);
}

TEST_F(EnrollWorker, WaitingPastTheTimeLimitFails) {
    service.serviceState().m_bioDevs.features[0].enroll_timeout = 30;
    module.enrollTouches({DEV_FP_GOOD_FINGER});
    const std::vector<Signal> expected = {enroll(2, progress(33)), enroll(1, subcode(1))};
    EXPECT_EQ(enrolToEnd(), expected);
    EXPECT_EQ(module.commands().back(), "abort");
}

TEST_F(EnrollWorker, StopEndsTheEnrolmentAndReleasesEveryLock) {
    service.Enroll("alice", "thumb");
    ASSERT_TRUE(eventually([&] { return module.count("enroll-state") > 0; }));
    ASSERT_TRUE(returns([&] { service.StopEnroll(); }));
    ASSERT_TRUE(service.workerEnded());
    EXPECT_EQ(service.reports(), std::vector<Signal>{enroll(1, subcode(3))});
    EXPECT_TRUE(locksFree(service));
}

// The worker lends its lock between two polls and polls no more until the list gives it
// back: the touch that lands meanwhile is the next poll's.
TEST_F(EnrollWorker, ListRequestPausesAndResumesTheEnrolment) {
    service.m_touches = 2;
    service.Enroll("alice", "thumb");
    ASSERT_TRUE(eventually([&] { return module.count("enroll-state") > 0; }));
    // The list request as ListFingers makes it.
    ASSERT_TRUE(returns([&] {
        service.locks().m_getlist_request = true;
        CommUtil_Mutex_Lock(service.locks().m_getlist_mutex);
        module.mark("list taken");
        module.enrollTouches({DEV_FP_GOOD_FINGER, cosret::OK});
        module.mark("list given back");
        service.locks().m_getlist_request = false;
        CommUtil_Mutex_Unlock(service.locks().m_getlist_mutex);
    }));
    ASSERT_TRUE(service.workerEnded());
    const std::vector<Signal> expected = {enroll(2, progress(66)), enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(service.reports(), expected);
    const std::vector<std::string> commands = module.commands();
    const auto taken = std::find(commands.begin(), commands.end(), "list taken");
    ASSERT_NE(taken, commands.end());
    EXPECT_EQ(*(taken + 1), "list given back");
}

TEST_F(EnrollWorker, FailedFileWriteTakesTheModuleRecordBack) {
    service.m_storeStatus = cosret::UNKOWN;
    module.enrollTouches({cosret::OK});
    EXPECT_EQ(enrolToEnd(), std::vector<Signal>{enroll(1, subcode(1))});
    EXPECT_EQ(module.count("delete"), 2u);
}

TEST_F(EnrollWorker, UnclaimedOrDisconnectedSendsNothing) {
    service.serviceState().m_claimed = false;
    FingerThread unclaimed(1, &service);
    service.attach(&unclaimed);
    unclaimed.enroll_thread(&service);
    service.serviceState().m_claimed = true;
    service.serviceState().m_bioDevs.connected = false;
    FingerThread disconnected(1, &service);
    service.attach(&disconnected);
    disconnected.enroll_thread(&service);
    EXPECT_EQ(service.reports(), (std::vector<Signal>{enroll(1, subcode(3)), enroll(4)}));
    EXPECT_TRUE(module.commands().empty());
}

// Asked for while the device is not claimed, an enrolment and a verification start no
// worker and send no command of theirs, but each reports at once: a caller that waits for
// the operation's status is not left waiting.
TEST_F(EnrollWorker, EnrolmentAndVerificationWhileNotClaimedReportAtOnce) {
    service.serviceState().m_claimed = false;
    service.Enroll("bob", "thumb");
    service.Verify("thumb");
    EXPECT_EQ(service.worker(), nullptr);
    EXPECT_EQ(service.reports(),
              (std::vector<Signal>{enroll(1, subcode(3)), verify(2, subcode(1))}));
    // The enrolment's stop of a running operation aborts, as always; nothing else goes out.
    EXPECT_EQ(module.commands(), std::vector<std::string>{"abort"});
    EXPECT_EQ(service.userId(), "alice");
}

// A stop or claim that comes after the worker was asked for but before it holds
// its locks still ends it, before any module command.
TEST_F(EnrollWorker, StopBeforeTheWorkerTookItsLocksEndsIt) {
    const std::vector<std::function<void()>> stops = {
        [&] { service.StopEnroll(); },
        [&] { service.StopVerify(); },
        [&] { service.Claim("alice", true); },
    };
    for (const auto& stop : stops) {
        FingerThread worker(1, &service, service.stop_ticket());
        service.attach(&worker);
        stop();
        const size_t before = module.commands().size();
        worker.enroll_thread(&service);
        EXPECT_EQ(module.commands().size(), before);
        EXPECT_TRUE(locksFree(service));
    }
    EXPECT_EQ(service.reports(), std::vector<Signal>(3, enroll(1, subcode(3))));
}

TEST_F(EnrollWorker, EnrolledFingerEndsTheCheckWithoutEnrolment) {
    service.serviceState().m_bioDevs.features[0].verify_before_enroll = 1;
    module.m_slots = {4};
    module.m_matchedSlot = 4;
    module.verifyTouches({DEV_WAITING, cosret::OK});
    // Reported by the check and again by the worker, like every failed check.
    const std::vector<Signal> expected = {enroll(1, subcode(2)), enroll(1, subcode(2))};
    EXPECT_EQ(enrolToEnd(), expected);
    EXPECT_EQ(module.count("enroll"), 0u);
}

TEST_F(EnrollWorker, NewFingerPassesTheCheckAsTheFirstStage) {
    service.serviceState().m_bioDevs.features[0].verify_before_enroll = 1;
    module.m_slots = {4};
    module.verifyTouches({DEV_FP_NOT_FULL_FINGER, cosret::DEV_FP_COMMON_ERROR});
    module.enrollTouches({DEV_FP_GOOD_FINGER, cosret::OK});
    const std::vector<Signal> expected = {enroll(3, subcode(2)), enroll(2, progress(16)),
                                          enroll(2, progress(33)), enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
}

TEST_F(EnrollWorker, CheckWithoutRecordsTakesOneEnrolmentTouch) {
    service.serviceState().m_bioDevs.features[0].verify_before_enroll = 1;
    service.m_touches = 2;
    module.enrollTouches({DEV_FP_GOOD_FINGER, DEV_FP_GOOD_FINGER, cosret::OK});
    const std::vector<Signal> expected = {enroll(2, progress(33)), enroll(2, progress(66)),
                                          enroll(2, progress(100)), enroll(0)};
    EXPECT_EQ(enrolToEnd(), expected);
    EXPECT_EQ(module.count("enroll"), 2u);  // the check's enrolment is abandoned
}

}  // namespace
