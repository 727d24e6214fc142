#include <gtest/gtest.h>

#include "tests/unit/service/worker_test_support.h"

namespace {

using namespace workertest;
using cosret::COMMUNICATE_FAIL;
using cosret::DEV_FP_NOT_FULL_FINGER;
using cosret::DEV_WAITING;

class VerifyWorker : public ::testing::Test {
  protected:
    VerifyWorker() { service.m_userSlots = {1, 2}; }

    std::vector<Signal> verifyToEnd() {
        service.Verify("thumb");
        EXPECT_TRUE(service.workerEnded());
        return service.reports();
    }

    // No road leaves the module's answer without a time limit.
    void TearDown() override { EXPECT_EQ(module.unlimited, std::vector<std::string>{}); }

    ScriptedModule module;
    TestService service{module};
};

TEST_F(VerifyWorker, PartialTouchThenMatch) {
    module.m_matchedSlot = 2;
    module.verifyTouches({DEV_WAITING, DEV_FP_NOT_FULL_FINGER, DEV_WAITING, cosret::OK});
    const std::vector<Signal> expected = {verify(3, subcode(2)), verify(0)};
    EXPECT_EQ(verifyToEnd(), expected);
    EXPECT_EQ(module.count("verify"), 2u);  // the match restarts after the partial touch
    EXPECT_TRUE(locksFree(service));
}

TEST_F(VerifyWorker, AnotherUsersFingerDoesNotMatch) {
    module.m_matchedSlot = 7;
    module.verifyTouches({cosret::OK});
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(1)});
}

TEST_F(VerifyWorker, ThreeReconnectsInPlaceThenDisconnected) {
    service.m_connectAlways = cosret::CONNECT_FAIL;
    module.verifyTouches({COMMUNICATE_FAIL});
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(4)});
    EXPECT_EQ(service.connects(), std::vector<bool>(3, false));  // no full reconnect after
}

TEST_F(VerifyWorker, FullReconnectsAreBoundedWhenEveryPassFails) {
    // Every reconnect succeeds but the match never starts.
    module.m_verifyStart = COMMUNICATE_FAIL;
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(4)});
    EXPECT_EQ(service.connects(), std::vector<bool>(3, true));
}

TEST_F(VerifyWorker, DisconnectedAtStartReconnectsAndVerifies) {
    service.serviceState().m_bioDevs.connected = false;
    service.m_connectScript = {cosret::CONNECT_FAIL, cosret::OK};
    module.m_matchedSlot = 1;
    module.verifyTouches({cosret::OK});
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(0)});
    EXPECT_EQ(service.connects(), std::vector<bool>(2, true));
}

TEST_F(VerifyWorker, UserWithoutFingersIsAnError) {
    service.m_userSlots.clear();
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(2, subcode(1))});
    EXPECT_EQ(module.count("verify"), 0u);
}

TEST_F(VerifyWorker, CancelReportsNothing) {
    service.Verify("thumb");
    ASSERT_TRUE(eventually([&] { return module.count("verify-state") > 0; }));
    ASSERT_TRUE(returns([&] { service.StopVerify(); }));
    ASSERT_TRUE(service.workerEnded());
    EXPECT_TRUE(service.reports().empty());
    EXPECT_TRUE(locksFree(service));
}

// A claim while the worker polls takes the worker's connection as it is: a command of
// its own could take an answer that the module owes the library.
TEST_F(VerifyWorker, ClaimEndsTheVerificationWithoutSignal) {
    for (bool claimed : {true, false}) {
        SCOPED_TRACE(claimed);
        const size_t polls = module.count("verify-state");
        service.Verify("thumb");
        ASSERT_TRUE(eventually([&] { return module.count("verify-state") > polls; }));
        ASSERT_TRUE(returns([&] { service.Claim("bob", claimed); }));
        ASSERT_TRUE(service.workerEnded());
        EXPECT_TRUE(service.reports().empty());
        EXPECT_EQ(service.serviceState().m_claimed, claimed);
        EXPECT_EQ(service.userId(), "bob");
        EXPECT_TRUE(service.connects().empty());
    }
    // With no worker, a claim checks the connection.
    service.Claim("alice", true);
    EXPECT_EQ(service.connects(), std::vector<bool>{false});
}

// A stop while the worker reconnects, with the module closed, ends the worker there; the
// stop reports the closed module, and the next verification reconnects and matches.
TEST_F(VerifyWorker, StopWhileReconnectingEndsTheWorker) {
    struct Case {
        const char* name;
        std::function<void(TestService&)> stop;
        bool startsTheNext;  // the call starts the next verification itself
    };
    const Case cases[] = {
        {"StopVerify", [](TestService& s) { EXPECT_EQ(s.StopVerify(), cosret::CONNECT_FAIL); },
         false},
        {"StopEnroll", [](TestService& s) { EXPECT_EQ(s.StopEnroll(), cosret::CONNECT_FAIL); },
         false},
        {"Verify", [](TestService& s) { s.Verify("thumb"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.m_attemptsGoOn = true;
        module.verifyTouches({COMMUNICATE_FAIL});
        const size_t connects = service.connects().size();
        service.Verify("thumb");
        ASSERT_TRUE(eventually([&] { return service.connects().size() > connects; }));
        ASSERT_TRUE(returns([&] { c.stop(service); }));
        service.m_attemptsGoOn = false;
        module.m_matchedSlot = 1;
        module.verifyTouches({cosret::OK});
        if (!c.startsTheNext) {
            EXPECT_TRUE(service.reports().empty());
            EXPECT_TRUE(locksFree(service));
            service.Verify("thumb");
        }
        ASSERT_TRUE(service.workerEnded());
        EXPECT_EQ(service.reports(), std::vector<Signal>{verify(0)});
        EXPECT_TRUE(locksFree(service));
        service.clearReports();
    }
}

// The handlers run on the bus thread: none of them may wait for a touch.
TEST_F(VerifyWorker, VerifyDuringAVerificationKeepsTheBusAnswered) {
    service.Verify("thumb");
    ASSERT_TRUE(eventually([&] { return module.count("verify-state") > 0; }));
    EXPECT_TRUE(returns([&] { service.Verify("thumb"); }));
    ASSERT_TRUE(eventually([&] { return module.count("verify") == 2; }));
    module.m_matchedSlot = 1;
    module.verifyTouches({cosret::OK});
    ASSERT_TRUE(service.workerEnded());
    // The replaced verification ended silently; the new one reports the match.
    EXPECT_EQ(service.reports(), std::vector<Signal>{verify(0)});
    service.Verify("thumb");
    ASSERT_TRUE(eventually([&] { return module.count("verify") == 3; }));
    EXPECT_TRUE(returns([&] { service.StopVerify(); }));
    EXPECT_TRUE(service.workerEnded());
}

TEST_F(VerifyWorker, CachedResultIsHandedOutWithoutATouch) {
    service.serviceState().m_poa.m_poa_supported = true;
    service.serviceState().m_bioDevs.features[0].fast_launch_poa_abort_time_gap = 60000;
    service.serviceState().m_bioDevs.features[0].fast_launch_poa_next_verify_time_gap = 60000;
    module.verifyTouches({DEV_WAITING, cosret::OK});
    module.m_matchedSlot = 2;
    // The finger already lay on the sensor: the second poll matched at once.
    EXPECT_EQ(verifyToEnd(), std::vector<Signal>{verify(0)});
    service.serviceState().m_poa.store_poa_res(0);
    service.serviceState().m_poa.set_res_valid_when_abort(60000);
    const size_t before = module.commands().size();
    service.Verify("thumb");
    ASSERT_TRUE(service.workerEnded());
    EXPECT_EQ(service.reports(), std::vector<Signal>(2, verify(0)));
    EXPECT_EQ(module.commands().size(), before);
}

}  // namespace
