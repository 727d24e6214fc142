/*
 * Checks the starting values of the service state and its locks, then how FingerPOA keeps a result
 * between two verifications. A stored result is handed out only once an abort has made it valid,
 * and then a single time. Each test builds its own objects, so the tests do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerOperationLocks.h"
#include "service/FingerServiceState.h"
#include "tests/unit/service/worker_test_support.h"

namespace {

// The widest time gap the parameter can hold, so that a slow test run cannot make a result count
// as too old.
constexpr unsigned long kWide = ULONG_MAX;

TEST(ServiceState, StartsDisconnectedWithNothingRequested) {
    auto state = std::make_unique<FingerServiceState>();
    EXPECT_EQ(state->m_state, 1);
    EXPECT_EQ(state->m_mode, 0);
    EXPECT_EQ(state->m_context, nullptr);
    EXPECT_FALSE(state->m_claimed);
    EXPECT_EQ(state->m_bioDevs.devCount, 0u);
    EXPECT_EQ(state->m_bioDevs.devIndex, 0u);
    EXPECT_FALSE(state->m_bioDevs.connected);
    EXPECT_EQ(state->m_bioDevs.features[255].start_enroll_id, 0u);
    EXPECT_TRUE(state->m_need_check_dev_count);
    EXPECT_TRUE(state->m_need_sync);
    EXPECT_TRUE(state->m_id.isEmpty());
    EXPECT_TRUE(state->m_finger.isEmpty());
    EXPECT_FALSE(state->m_poa.m_poa_supported);
    EXPECT_FALSE(state->m_poa.m_poa_has_res);
    EXPECT_EQ(state->m_poa.m_poa_res, static_cast<int>(cosret::UNKOWN));

    FingerOperationLocks locks;
    EXPECT_FALSE(locks.m_abort_request);
    EXPECT_FALSE(locks.m_getlist_request);
    EXPECT_FALSE(locks.m_claim_request);
    EXPECT_FALSE(locks.m_sleeping);

    workertest::ScriptedModule module;
    workertest::TestService service(module);
    EXPECT_EQ(service.worker(), nullptr);
}

TEST(FingerPOA, ResultValidAfterAbortIsHandedOutOnce) {
    FingerPOA poa;
    poa.store_poa_res(0x1234);
    EXPECT_TRUE(poa.m_poa_has_res);
    EXPECT_NE(poa.m_poa_store_time, 0u);
    poa.set_res_valid_when_abort(kWide);
    EXPECT_TRUE(poa.m_poa_res_valid);
    EXPECT_NE(poa.m_poa_abort_time, 0u);

    int res = 0;
    EXPECT_TRUE(poa.get_res_when_verify_again(kWide, res));
    EXPECT_EQ(res, 0x1234);
    EXPECT_FALSE(poa.m_poa_has_res);
    EXPECT_EQ(poa.m_poa_res, static_cast<int>(cosret::UNKOWN));
    res = 0;
    // res was set back to 0, so the check below shows that a refused call leaves it alone.
    EXPECT_FALSE(poa.get_res_when_verify_again(kWide, res));
    EXPECT_EQ(res, 0);
}

TEST(FingerPOA, NothingIsHandedOutWithoutAbort) {
    FingerPOA poa;
    int res = 0;
    // Nothing is stored yet, so this abort has no result to make valid, and the result stored next
    // does not profit from it.
    poa.set_res_valid_when_abort(kWide);
    EXPECT_FALSE(poa.m_poa_res_valid);
    poa.store_poa_res(7);
    // The refusal keeps the result in place; it takes clear_when_not_valid() to drop it.
    EXPECT_FALSE(poa.get_res_when_verify_again(kWide, res));
    EXPECT_TRUE(poa.m_poa_has_res);
    poa.clear_when_not_valid();
    EXPECT_FALSE(poa.m_poa_has_res);
    EXPECT_EQ(poa.m_poa_store_time, 0u);
}

TEST(FingerPOA, ValidResultSurvivesClearWhenNotValid) {
    FingerPOA poa;
    poa.m_poa_supported = true;
    poa.store_poa_res(9);
    poa.set_res_valid_when_abort(kWide);
    poa.clear_when_not_valid();
    EXPECT_TRUE(poa.m_poa_has_res);
    // clear() wipes even a valid result, yet leaves m_poa_supported as it was.
    poa.clear();
    EXPECT_FALSE(poa.m_poa_res_valid);
    EXPECT_EQ(poa.m_poa_abort_time, 0u);
    EXPECT_TRUE(poa.m_poa_supported);
}

}  // namespace
