#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "COSAPI/protocol/ReplyStep.h"

namespace {

using protocol::ReplyStep;

// A device that answers in order. Each reply is 0 (an ordinary reply) or the challenge of
// the check it answers. Replies in `due` are on the link now; those in `late` come once a
// read has waited at least `lateAfter` milliseconds.
class StepLink : public protocol::ReplyLink, public protocol::StepCheck {
  public:
    COSAPI_RET dropReply(void*, const _cosDeviceContext*, uint64_t waitMs) override {
        int reply = 0;
        return take(waitMs, &reply);
    }
    protocol::StepCheck* stepCheck() override { return hasCheck ? this : nullptr; }

    COSAPI_RET write(void*, const _cosDeviceContext*) override {
        ++challenge;
        if (checkAnswers) {
            late.push_back(challenge);
        }
        return cosret::OK;
    }
    COSAPI_RET read(void*, const _cosDeviceContext*, uint64_t waitMs, bool* answered) override {
        int reply = 0;
        const COSAPI_RET ret = take(waitMs, &reply);
        *answered = ret == cosret::OK && reply == challenge;
        return ret;
    }

    std::deque<int> due;
    std::deque<int> late;
    uint64_t lateAfter = ReplyStep::kOwedWait;
    bool hasCheck = false;
    bool checkAnswers = true;
    int challenge = 100;
    unsigned longWaits = 0;

  private:
    COSAPI_RET take(uint64_t waitMs, int* reply) {
        if (waitMs > ReplyStep::kDrainWait) {
            ++longWaits;
        }
        if (due.empty() && waitMs >= lateAfter) {
            due.swap(late);
        }
        if (due.empty()) {
            return cosret::DEV_TIMEOUT;
        }
        *reply = due.front();
        due.pop_front();
        return cosret::OK;
    }
};

class ReplyStepTest : public ::testing::Test {
  protected:
    COSAPI_RET catchUp() { return step.catchUp(link, nullptr, nullptr); }

    StepLink link;
    ReplyStep step;
};

TEST_F(ReplyStepTest, WhatAlreadyWaitsIsDroppedWithoutALongWait) {
    link.due = {0, 0};
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(link.due.empty());
    EXPECT_EQ(link.longWaits, 0u);
    EXPECT_TRUE(step.inStep());
}

TEST_F(ReplyStepTest, WithoutACheckEachOwedReplyIsAwaited) {
    step.owe();
    step.owe();
    link.late = {0, 0};
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(step.inStep());
    EXPECT_TRUE(link.late.empty());
}

TEST_F(ReplyStepTest, WithoutACheckNothingGoesOutWhileAReplyIsOwed) {
    step.owe();
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
    EXPECT_EQ(step.owed(), 1u);
    // It comes, however late: the next call reads it away.
    link.due = {0};
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(step.inStep());
}

TEST_F(ReplyStepTest, AReplyReadAfterAllIsNoLongerAwaited) {
    step.owe();
    step.arrived();
    step.arrived();
    EXPECT_TRUE(step.inStep());
    step.owe();
    EXPECT_EQ(step.owed(), 1u);
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
}

TEST_F(ReplyStepTest, WithoutACheckADoubtEndsOnceTheLinkIsQuiet) {
    step.doubt();
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(step.inStep());
}

TEST_F(ReplyStepTest, ACheckReadsPastStaleRepliesToItsOwn) {
    link.hasCheck = true;
    link.lateAfter = ReplyStep::kCheckWait;
    step.owe();
    // Two replies behind: one owed, one sent twice.
    link.late = {0, 0};
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(step.inStep());
    EXPECT_TRUE(link.late.empty());
    EXPECT_TRUE(link.due.empty());
}

TEST_F(ReplyStepTest, ACheckWithoutAnAnswerIsOwedAndTheNextCheckReadsPastIt) {
    link.hasCheck = true;
    link.lateAfter = ReplyStep::kCheckWait;
    link.checkAnswers = false;
    step.doubt();
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
    EXPECT_EQ(step.owed(), 1u);
    // The first check's answer comes late, before the second's.
    link.checkAnswers = true;
    link.late = {link.challenge};
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_TRUE(step.inStep());
    EXPECT_TRUE(link.late.empty());
}

// A device that answers the check, but never with the check's own reply (a module in its
// loader): what came counts against what is owed, as on a link without a check, and the
// check is not owed again.
TEST_F(ReplyStepTest, ACheckAnsweredOtherwiseCountsTheRepliesThatCame) {
    link.hasCheck = true;
    link.lateAfter = ReplyStep::kCheckWait;
    link.checkAnswers = false;
    step.owe();
    link.late = {0};
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
    EXPECT_EQ(step.owed(), 1u);
    link.late = {0, 0};
    EXPECT_EQ(catchUp(), cosret::DEV_TIMEOUT);
    EXPECT_TRUE(step.inStep());
}

// A device that never answers the check (one not of the family): a reply owed past the
// bound, the line quiet since, is lost, and the call goes on without running the check.
TEST_F(ReplyStepTest, AReplyOwedPastTheBoundIsLostWithoutACheck) {
    link.hasCheck = true;
    link.checkAnswers = false;
    step.owe();
    std::this_thread::sleep_for(std::chrono::milliseconds(ReplyStep::kOwedLostAfter));
    const int challenge = link.challenge;
    EXPECT_EQ(catchUp(), cosret::OK);
    EXPECT_EQ(link.challenge, challenge) << "a check was written";
    EXPECT_TRUE(step.inStep());
}

// A confirmation reads nothing away first: a reply already waiting came before the check's.
TEST_F(ReplyStepTest, AConfirmationTellsWhetherTheChecksReplyCameFirst) {
    link.hasCheck = true;
    bool first = false;
    EXPECT_EQ(step.confirm(link, nullptr, nullptr, &first), cosret::OK);
    EXPECT_TRUE(first);
    link.due = {0};
    EXPECT_EQ(step.confirm(link, nullptr, nullptr, &first), cosret::OK);
    EXPECT_FALSE(first);
    EXPECT_TRUE(link.due.empty());
    EXPECT_TRUE(step.inStep());
}

TEST_F(ReplyStepTest, WithoutACheckAConfirmationReadsNothing) {
    link.due = {0};
    bool first = false;
    EXPECT_EQ(step.confirm(link, nullptr, nullptr, &first), cosret::OK);
    EXPECT_TRUE(first);
    EXPECT_EQ(link.due.size(), 1u);
}

TEST_F(ReplyStepTest, AConfirmationWithoutTheChecksReplyFailsAndOwesIt) {
    link.hasCheck = true;
    link.checkAnswers = false;
    bool first = true;
    EXPECT_EQ(step.confirm(link, nullptr, nullptr, &first), cosret::DEV_TIMEOUT);
    EXPECT_FALSE(first);
    EXPECT_EQ(step.owed(), 1u);
}

TEST_F(ReplyStepTest, AnswersThatNeverEndLeaveTheCheckOwed) {
    link.hasCheck = true;
    link.checkAnswers = false;
    link.due = std::deque<int>(ReplyStep::kDrainReads + ReplyStep::kCheckStale + 1, 0);
    step.doubt();
    EXPECT_EQ(catchUp(), cosret::RECEIVE_DATA_INVALID);
    EXPECT_FALSE(step.inStep());
}

}  // namespace
