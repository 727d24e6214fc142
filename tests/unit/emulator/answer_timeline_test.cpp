#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "emulator/devices/AnswerTimeline.h"

namespace {

using emu::AnswerTimeline;
using emu::Bytes;
using Answers = std::vector<Bytes>;

// A copy sent a while after the next write leaves on its own, after that write's answer,
// even when the host reads only once both are due: on a byte stream the two run together
// otherwise, and a copy that came apart from the answer would read as one answer.
TEST(AnswerTimeline, ACopyNeverLeavesWithAnotherAnswer) {
    AnswerTimeline timeline;
    timeline.repeatNext(std::chrono::milliseconds(1));
    timeline.written({{0xA0}});
    EXPECT_EQ(timeline.due(), Answers({{0xA0}}));
    timeline.written({{0xB0}});
    // A host that reads late: both are due by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timeline.due(), Answers({{0xB0}}));
    EXPECT_EQ(timeline.due(), Answers({{0xA0}}));
    EXPECT_EQ(timeline.due(), Answers());
    EXPECT_FALSE(timeline.holding());
}

}  // namespace
