// A deadline put in force on a thread reaches every transfer that the library makes beneath
// the calls of that thread: a transfer waits at most the time left, none starts once none is
// left, and the deadline ends with its scope.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using devio::ExchangeDeadline;
using devio::HandedDeadline;
using Clock = ExchangeDeadline::Clock;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(ExchangeDeadline, AnInnerScopeKeepsTheEarlierDeadlineAndEachEndRestoresTheOneBefore) {
    const Clock::time_point now = Clock::now();
    EXPECT_FALSE(ExchangeDeadline::current());
    {
        const ExchangeDeadline outer(now + hours(1));
        EXPECT_EQ(ExchangeDeadline::current(), now + hours(1));
        {
            const ExchangeDeadline later(now + hours(2));
            EXPECT_EQ(ExchangeDeadline::current(), now + hours(1));
            const ExchangeDeadline earlier(now + minutes(30));
            EXPECT_EQ(ExchangeDeadline::current(), now + minutes(30));
        }
        EXPECT_EQ(ExchangeDeadline::current(), now + hours(1));
    }
    EXPECT_FALSE(ExchangeDeadline::current());
    EXPECT_FALSE(ExchangeDeadline::passed());
}

TEST(ExchangeDeadline, AThreadThatAdoptedAHandedDeadlineKeepsWhatIsHandedUntilItIsWithdrawn) {
    HandedDeadline handed;
    const Clock::time_point due = Clock::now() + minutes(1);
    {
        const ExchangeDeadline adopted(handed);
        EXPECT_FALSE(ExchangeDeadline::current());
        handed.hand(due);
        EXPECT_EQ(ExchangeDeadline::current(), due);
        {
            const ExchangeDeadline earlier(due - milliseconds(1));
            EXPECT_EQ(ExchangeDeadline::current(), due - milliseconds(1));
        }
        handed.withdraw();
        EXPECT_FALSE(ExchangeDeadline::current());
        handed.hand(Clock::now() - milliseconds(1));
        EXPECT_TRUE(ExchangeDeadline::passed());
    }
    EXPECT_FALSE(ExchangeDeadline::current());
}

// The limit of one transfer in milliseconds (0: none), as the deadline leaves it.
TEST(ExchangeDeadline, ATransferWaitsAtMostTheTimeLeft) {
    struct Case {
        const char* what;
        milliseconds left;
        uint64_t limit;
        uint64_t least;  // the bounded limit lies in [least, most]
        uint64_t most;
    };
    const Case cases[] = {
        {"a limit well inside the time left", hours(1), 5000, 5000, 5000},
        {"no limit", hours(1), 0, 3500000, 3600000},
        {"a limit past the time left", milliseconds(1000), 5000, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExchangeDeadline bounded(Clock::now() + c.left);
        uint64_t limit = c.limit;
        ASSERT_TRUE(ExchangeDeadline::bound(limit));
        EXPECT_GE(limit, c.least);
        EXPECT_LE(limit, c.most);
        EXPECT_EQ(ExchangeDeadline::cuts(c.limit), c.least != c.limit);
    }
    {
        const ExchangeDeadline passed(Clock::now() - milliseconds(1));
        uint64_t limit = 5000;
        EXPECT_FALSE(ExchangeDeadline::bound(limit));
        EXPECT_TRUE(ExchangeDeadline::cuts(1));
    }
    uint64_t unbounded = 0;
    ASSERT_TRUE(ExchangeDeadline::bound(unbounded));
    EXPECT_EQ(unbounded, 0u);
}

constexpr uint8_t kSlotTableCommand = 0x1F;
constexpr uint8_t kBulkIn = 0x81;
constexpr uint64_t kTableLimit = 2000;  // milliseconds, the caller's limit of the list read

// A match-on-chip module connected through the public calls, holding slots 3 and 7.
class DeadlineOnAModule : public cosapitest::ConnectedModuleTest {
  protected:
    void SetUp() override {
        ConnectedModuleTest::SetUp();
        ctx.timeoutEnabled = 1;
        ctx.timeout = kTableLimit;
        connectAs(USB_MOC_TR560);
        module->fingers().store(3, "A");
        module->fingers().store(7, "B");
    }
    usbemu::DeviceStats stats() {
        return usbemu::EmulatedBus::instance().stats(module->deviceId());
    }
    COSAPI_RET list(std::vector<uint64_t>* slots = nullptr) {
        _COSAPI_FPRecord records[8] = {};
        unsigned long count = 8;
        const COSAPI_RET ret = COSAPI_GetFPList(handle, &ctx, records, &count);
        for (unsigned long i = 0; slots != nullptr && ret == cosret::OK && i < count; ++i) {
            slots->push_back(records[i].index);
        }
        return ret;
    }
};

// The table's answer comes after the caller's limit and after the deadline: the read gives up
// when the deadline comes, its answer owed. Without a deadline the lists wait their whole
// limit again, and the first to succeed (once the late answer is read away) reads the
// module's own table.
TEST_F(DeadlineOnAModule, AnExchangeStartedWithLessTimeLeftThanItsLimitWaitsOnlyTheTimeLeft) {
    module->slowReply(milliseconds(3000), kSlotTableCommand);
    {
        const ExchangeDeadline bounded(Clock::now() + milliseconds(500));
        EXPECT_EQ(list(), cosret::DEV_TIMEOUT);
        const unsigned waited = stats().lastTimeouts[kBulkIn];
        EXPECT_GT(waited, 0u);
        EXPECT_LE(waited, 500u);
    }
    std::vector<uint64_t> slots;
    COSAPI_RET ret = cosret::DEV_TIMEOUT;
    for (int call = 0; call < 4 && ret != cosret::OK; ++call) {
        ret = list(&slots);
    }
    ASSERT_EQ(ret, cosret::OK);
    EXPECT_EQ(slots, (std::vector<uint64_t>{3, 7}));
    EXPECT_EQ(stats().lastTimeouts[kBulkIn], kTableLimit);
}

TEST_F(DeadlineOnAModule, NoExchangeStartsWithNoTimeLeft) {
    const usbemu::DeviceStats before = stats();
    const uint32_t tables = module->commandCount(kSlotTableCommand);
    {
        const ExchangeDeadline passed(Clock::now() - milliseconds(1));
        EXPECT_EQ(list(), cosret::DEV_TIMEOUT);
        _COSAPI_FPRecord record{};
        COSAPI_InitFPRecord_Index(&record, 3);
        EXPECT_EQ(COSAPI_DeleteFP(handle, &ctx, &record, 1), cosret::DEV_TIMEOUT);
    }
    EXPECT_EQ(stats().transfers, before.transfers);
    EXPECT_EQ(module->commandCount(kSlotTableCommand), tables);
    std::vector<uint64_t> slots;
    ASSERT_EQ(list(&slots), cosret::OK);
    EXPECT_EQ(slots, (std::vector<uint64_t>{3, 7}));
}

}  // namespace
