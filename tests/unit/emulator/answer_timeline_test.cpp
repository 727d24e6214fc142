#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "emulator/devices/AnswerTimeline.h"

namespace {

using emu::AnswerTimeline;
using emu::Bytes;
using Answers = std::vector<Bytes>;

// A copy sent a while after the next write leaves on its own, before or after that write's
// answer, even when the host reads only once both are due: on a byte stream the two run
// together otherwise, and a copy that came apart from the answer would read as one answer.
TEST(AnswerTimeline, ACopyNeverLeavesWithAnotherAnswer) {
    struct Case {
        const char* name;
        // How much later than it would the next write's answer leaves: the copy leaves
        // 1 ms after that write.
        std::chrono::milliseconds answerDelay;
        std::vector<Answers> reads;
    };
    const Case cases[] = {
        {"the answer due first", std::chrono::milliseconds(0), {{{0xB0}}, {{0xA0}}}},
        {"the answer delayed past the copy", std::chrono::milliseconds(2), {{{0xA0}}, {{0xB0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerTimeline timeline;
        timeline.repeatNext(std::chrono::milliseconds(1));
        timeline.written({{0xA0}});
        EXPECT_EQ(timeline.due(), Answers({{0xA0}}));
        timeline.delayNext(c.answerDelay);
        timeline.written({{0xB0}});
        // A host that reads late: both are due by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const Answers& read : c.reads) {
            EXPECT_EQ(timeline.due(), read);
        }
        EXPECT_EQ(timeline.due(), Answers());
        EXPECT_FALSE(timeline.holding());
    }
}

}  // namespace
