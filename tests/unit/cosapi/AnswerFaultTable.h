#ifndef TESTS_UNIT_COSAPI_ANSWERFAULTTABLE_H
#define TESTS_UNIT_COSAPI_ANSWERFAULTTABLE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "emulator/devices/TimedDevice.h"

// The rows that every link kind runs through its public calls: one answer comes later than
// the family waits and later than a link reads it away, or comes twice; every call, the
// one that meets the fault as well, fails or returns its own answer, never another
// command's, and the last ones return their own: the link ends in step. A connection made
// by the public calls runs the late rows once more with a close and a new connection to
// the same device right after the call whose answer is late. A link with a check of its
// module runs two more rows: an answer that never comes, and a copy that comes before the
// next command's own answer; a link without one loses an answer and goes on without a
// reconnect.
namespace answerfault {

using Milliseconds = std::chrono::milliseconds;

enum class Fault { Late, Twice, Lost };

// Calls after the fault once the answer held back has left the device, and how many of
// the last of them must have their own answers: the link is in step again.
constexpr unsigned kCallsAfter = 4;
constexpr unsigned kSettledCalls = 1;

struct Row {
    const char* name;
    Fault fault;
    // Late: how long after the family's limit the answer comes. Twice: how long after
    // the next command was written its copy comes.
    Milliseconds amount;
    // The connection closes right after the call whose answer is late, and a new one to the
    // same device opens at once.
    bool reconnect = false;
    unsigned callsAfter = kCallsAfter;
    unsigned settledCalls = kSettledCalls;
};

inline const Row kRows[] = {
    {"late_by_1500ms", Fault::Late, Milliseconds(1500)},
    {"late_by_3000ms", Fault::Late, Milliseconds(3000)},
    {"twice_60ms_apart", Fault::Twice, Milliseconds(60)},
    {"twice_300ms_apart", Fault::Twice, Milliseconds(300)},
};

// Late rows with a reconnect at once: a link without a check reads away for 1 s at most
// as it closes, so both answers come after the new connection opened.
inline const Row kReconnectRows[] = {
    {"late_by_2500ms_then_reconnect", Fault::Late, Milliseconds(2500), true},
    {"late_by_4000ms_then_reconnect", Fault::Late, Milliseconds(4000), true},
};

// With a check, an answer that never comes is read past by the check at the next call.
inline const Row kLostRow{"lost", Fault::Lost, Milliseconds(0)};
// Without one, the link waits for it until it counts as lost (ReplyStep::kOwedLostAfter,
// 5 s after its command gave up), failing the calls meanwhile; each waits at most 1 s, so
// at most about six of 20 calls fail, and the last ten have their own answers.
inline const Row kLostKeyRow{"lost_then_20_calls", Fault::Lost, Milliseconds(0), false, 20, 10};
// The copy comes 10 ms after the next command was written, before that command's own
// answer (kAnswerTime): only the family's check tells it apart.
inline const Row kCopyFirstRow{"copy_before_the_next_answer", Fault::Twice, Milliseconds(10)};

// The rows of a connection made by the public calls, without a check.
inline std::vector<Row> connectionRows() {
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    rows.insert(rows.end(), std::begin(kReconnectRows), std::end(kReconnectRows));
    rows.push_back(kLostKeyRow);
    return rows;
}

inline std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// The firmware's own time to answer a command: a late answer comes while a later
// command waits for its own, as on a real line.
constexpr Milliseconds kAnswerTime(30);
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

// Closes the row's connection and opens a new one to the same device.
using Reconnect = std::function<void()>;

// Plans the row's fault on `line`, makes the call that meets it, and then the calls
// after it. `limit`: how long the family waits for the call's answer.
inline void runRow(emu::TimedDevice& line, const Row& row, Milliseconds limit, const Call& call,
                   const Reconnect& reconnect = nullptr) {
    ASSERT_TRUE(!row.reconnect || reconnect) << "the row needs a connection to close";
    line.setAnswerTime(kAnswerTime);
    unsigned n = 0;
    if (row.fault == Fault::Lost) {
        // A read on a real line waits its limit for the answer that never comes.
        line.waitWholeLimits();
        line.loseNextAnswer();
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
        // The call gives up before its answer comes, unless the machine's load stretches its
        // waits (one per send, for a family that sends an unanswered command again) until
        // that answer, its own, is there. Whether the answer has left the line by the time
        // the call returns depends on the load too: only the calls' own results tell.
        expectOwnOrFailure(call, n++);
        if (row.reconnect) {
            reconnect();
        }
        // The next command meets the late answer, on its way or already on the line.
        expectOwnOrFailure(call, n++);
        while (line.holding() && std::chrono::steady_clock::now() < end) {
            expectOwnOrFailure(call, n++);
        }
        ASSERT_FALSE(line.holding());
    }
    for (unsigned k = 0; k < row.callsAfter; ++k) {
        if (k + row.settledCalls < row.callsAfter) {
            expectOwnOrFailure(call, n++);
            continue;
        }
        // The link is in step again: the last calls have their own answers.
        bool own = false;
        EXPECT_EQ(call(n, &own), cosret::OK) << "call " << n;
        EXPECT_TRUE(own) << "call " << n;
        ++n;
    }
}

}  // namespace answerfault

#endif
