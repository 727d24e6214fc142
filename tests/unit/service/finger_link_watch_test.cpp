/*
 * Feeds a FingerLinkWatch a scripted series of poll results and checks after each one whether it
 * calls the link lost. The time of a poll is passed in with its status, so nothing sleeps and the
 * cases run at once. Each case gets a watch of its own, so no run of failures carries over into
 * another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerLinkWatch.h"

namespace {

using cosret::COMMUNICATE_FAIL;

// The table is laid around this bound: 1999 ms into a run the link is not yet lost, at 2000 ms it
// is.
constexpr auto kWatchBound = std::chrono::milliseconds(2000);

struct LinkPoll {
    int atMs;  // when the poll ended
    COSAPI_RET status;
    bool lost;  // what the watch says after it
};

struct LinkWatchCase {
    const char* name;
    std::vector<LinkPoll> polls;
};

class LinkWatchPolls : public ::testing::TestWithParam<LinkWatchCase> {};

TEST_P(LinkWatchPolls, TellTheLinkLostOnlyAfterAnUnbrokenRunOfLinkFailures) {
    FingerLinkWatch watch(kWatchBound);
    // atMs is an offset from this one time point, so the clock's real value has no bearing on the
    // result.
    const FingerLinkWatch::Clock::time_point start = FingerLinkWatch::Clock::now();
    for (const LinkPoll& poll : GetParam().polls) {
        EXPECT_EQ(watch.lost(poll.status, start + std::chrono::milliseconds(poll.atMs)), poll.lost)
            << "poll at " << poll.atMs << " ms, status 0x" << std::hex << poll.status;
    }
}

// In the second case the answer at 1950 ends the run begun at 0. The next run begins at 2000 and
// reaches the bound at 4000, not at 3950.
INSTANTIATE_TEST_SUITE_P(
    Runs, LinkWatchPolls,
    ::testing::Values(
        LinkWatchCase{"run_reaching_the_bound",
                      {{0, COMMUNICATE_FAIL, false},
                       {1000, COMMUNICATE_FAIL, false},
                       {1999, COMMUNICATE_FAIL, false},
                       {2000, COMMUNICATE_FAIL, true},
                       {2035, COMMUNICATE_FAIL, true}}},
        LinkWatchCase{"answer_in_between_starts_the_run_again",
                      {{0, COMMUNICATE_FAIL, false},
                       {1900, COMMUNICATE_FAIL, false},
                       {1950, cosret::DEV_WAITING, false},
                       {2000, COMMUNICATE_FAIL, false},
                       {3999, COMMUNICATE_FAIL, false},
                       {4000, COMMUNICATE_FAIL, true}}},
        // A lost or late reply times out, a garbled one is refused: the link carried them.
        LinkWatchCase{"reply_faults_never_count",
                      {{0, cosret::DEV_TIMEOUT, false},
                       {2000, cosret::DEV_TIMEOUT, false},
                       {4000, cosret::RECEIVE_DATA_INVALID, false},
                       {6000, cosret::DEV_BUSY, false},
                       {8000, cosret::UNKOWN, false},
                       {8100, COMMUNICATE_FAIL, false},
                       {10000, cosret::DEV_TIMEOUT, false},
                       {10100, COMMUNICATE_FAIL, false},
                       {12099, COMMUNICATE_FAIL, false}}},
        LinkWatchCase{"one_slow_failure_is_not_a_run",
                      {{0, cosret::DEV_WAITING, false},
                       {5000, COMMUNICATE_FAIL, false},
                       {10000, COMMUNICATE_FAIL, true}}}),
    [](const ::testing::TestParamInfo<LinkWatchCase>& info) { return info.param.name; });

}  // namespace
