#ifndef TESTS_UNIT_COSAPI_ANSWERFAULTTABLE_H
#define TESTS_UNIT_COSAPI_ANSWERFAULTTABLE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "COSAPI/COSAPI.h"
#include "emulator/devices/TimedDevice.h"

// The rows that every link kind runs through its public calls: one answer comes later than
// the family waits and later than a link reads it away, or comes twice; the calls after
// it each fail or return their own answer, never an earlier command's. A link with a
// check of its module runs one more row: an answer that never comes.
namespace answerfault {

using Milliseconds = std::chrono::milliseconds;

enum class Fault { Late, Twice, Lost };

struct Row {
    const char* name;
    Fault fault;
    // Late: how long after the family's limit the answer comes. Twice: how long after
    // the next command was written its copy comes.
    Milliseconds amount;
};

inline const Row kRows[] = {
    {"late_by_1500ms", Fault::Late, Milliseconds(1500)},
    {"late_by_3000ms", Fault::Late, Milliseconds(3000)},
    {"twice_60ms_apart", Fault::Twice, Milliseconds(60)},
    {"twice_300ms_apart", Fault::Twice, Milliseconds(300)},
};

// Without a check a link waits for the answer it owes, and one that never comes fails its
// calls until the connection ends; the check puts it back in step without a reconnect.
inline const Row kLostRow{"lost", Fault::Lost, Milliseconds(0)};

inline std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// The firmware's own time to answer a command: a late answer comes while a later
// command waits for its own, as on a real line.
constexpr Milliseconds kAnswerTime(30);
// Calls after the fault once the answer held back has left the device.
constexpr unsigned kCallsAfter = 3;
// How much longer than the answer is held back the calls go on at most, should it
// never leave.
constexpr Milliseconds kHeldMargin(10000);

// The n-th call of a row through the public calls: its status and whether what came
// back is the answer to this call's own command.
using Call = std::function<COSAPI_RET(unsigned n, bool* own)>;

inline void expectOwnOrFailure(const Call& call, unsigned n) {
    bool own = false;
    const COSAPI_RET ret = call(n, &own);
    EXPECT_TRUE(ret != cosret::OK || own) << "call " << n << " succeeded with another answer";
}

// Plans the row's fault on `line`, makes the call that meets it, and then the calls
// after it. `limit`: how long the family waits for the call's answer.
inline void runRow(emu::TimedDevice& line, const Row& row, Milliseconds limit, const Call& call) {
    line.setAnswerTime(kAnswerTime);
    unsigned n = 0;
    if (row.fault == Fault::Lost) {
        line.loseReplies(1);
        expectOwnOrFailure(call, n++);
    } else if (row.fault == Fault::Twice) {
        line.repeatNextAnswer(row.amount);
        bool own = false;
        ASSERT_EQ(call(n++, &own), cosret::OK);
        ASSERT_TRUE(own);
        // The copy leaves after this command was written and answered.
        expectOwnOrFailure(call, n++);
        line.awaitHeldAnswer();
    } else {
        const auto end = std::chrono::steady_clock::now() + limit + row.amount + kHeldMargin;
        line.delayNextAnswer(limit + row.amount);
        expectOwnOrFailure(call, n++);
        // The call gave up before its answer came.
        ASSERT_TRUE(line.holding());
        while (line.holding() && std::chrono::steady_clock::now() < end) {
            expectOwnOrFailure(call, n++);
        }
        ASSERT_FALSE(line.holding());
    }
    for (unsigned k = 0; k < kCallsAfter; ++k) {
        expectOwnOrFailure(call, n++);
    }
    // The link is in step again: the last call has its own answer.
    bool own = false;
    EXPECT_EQ(call(n, &own), cosret::OK);
    EXPECT_TRUE(own);
}

}  // namespace answerfault

#endif
