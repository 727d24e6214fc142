// State answers of the match-on-chip modules through the public calls: an enrolment start's
// answer that comes late or twice is never read as the module's first state answer, and a
// state answer that is slow but within its limit is waited for.
#include <gtest/gtest.h>

#include <chrono>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using cosapitest::pastWaiting;
using std::chrono::milliseconds;

constexpr uint8_t kEnrollStartCommand = 0x31;
constexpr uint8_t kStateCommand = 0xF1;
// The limit a caller gives a start, as the service does.
constexpr uint64_t kStartLimit = 2000;  // milliseconds

enum class StartFault { Late, Twice };

struct StartRow {
    const char* name;
    StartFault fault;
};

// The data module that holds its state answer until it has news (0xD1).
class HeldStartAnswer : public cosapitest::ConnectedModuleTest,
                        public ::testing::WithParamInterface<StartRow> {
  protected:
    void SetUp() override {
        ConnectedModuleTest::SetUp();
        ctx = transporttest::timeoutContext(kStartLimit);
        connectAs(USB_MOC_DATA_ADV);
        module->fingers().setHeldPolls(true);
    }
    COSAPI_RET startEnrollment() {
        _COSAPI_EnrollFPMessage message{};
        COSAPI_InitFPRecord_Index(&message.target, kSlot);
        message.count = 2;
        return COSAPI_EnrollFP(handle, &ctx, &message);
    }
    COSAPI_RET stateAfter(const char* finger, _COSAPI_FPRecord* record) {
        module->fingers().touch(finger);
        return pastWaiting([&] { return COSAPI_GetEnrollFPState(handle, &ctx, record); });
    }

    static constexpr uint64_t kSlot = 6;
};

TEST_P(HeldStartAnswer, TheEnrolmentReportsTheTouchNotSuccessBeforeIt) {
    if (GetParam().fault == StartFault::Late) {
        module->slowReply(milliseconds(kStartLimit + 1500), kEnrollStartCommand);
        EXPECT_EQ(startEnrollment(), cosret::DEV_TIMEOUT);
    } else {
        // Both copies wait on the link when the start's exchange reads the first.
        module->doubleReplies(1, kEnrollStartCommand, 1, milliseconds(0));
    }
    ASSERT_EQ(startEnrollment(), cosret::OK);
    // The state request is with the module, which holds it until a touch.
    ASSERT_TRUE(usbtest::eventually(
        [&] { return module->commands().execute("waiting-polls") != "ok polls 0"; }));
    _COSAPI_FPRecord record{};
    EXPECT_EQ(stateAfter("A", &record), cosret::DEV_FP_GOOD_FINGER);
    ASSERT_EQ(stateAfter("A", &record), cosret::OK);
    EXPECT_EQ(record.index, kSlot);
    EXPECT_EQ(module->fingers().slots().count(kSlot), 1u);
    EXPECT_EQ(module->pendingFaults(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldStartAnswer,
                         ::testing::Values(StartRow{"late", StartFault::Late},
                                           StartRow{"twice", StartFault::Twice}),
                         [](const ::testing::TestParamInfo<StartRow>& info) {
                             return info.param.name;
                         });

// The module that answers each state request at once (0xAC): a state answer slower than the
// caller's limit but within the state poll's own is read, and nothing is given up.
class SlowStateAnswer : public cosapitest::ConnectedModuleTest {
  protected:
    void SetUp() override {
        ConnectedModuleTest::SetUp();
        ctx = transporttest::timeoutContext(300);
        connectAs(USB_MOC_TR560);
    }
    // The next state answer comes a second late, past the caller's limit.
    void slowNextState() {
        module->fingers().touch("A");
        module->slowReply(milliseconds(1000), kStateCommand);
    }
    void expectNothingGivenUp() {
        EXPECT_EQ(module->commands().execute("fault given-up"), "ok 0");
        EXPECT_EQ(module->pendingFaults(), "");
    }
};

TEST_F(SlowStateAnswer, AMatchIsRead) {
    ASSERT_TRUE(module->fingers().store(3, "A"));
    _COSAPI_VerifyFPMessage range{};
    range.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&range.start, 0);
    range.count = 8;
    ASSERT_EQ(COSAPI_VerifyFP(handle, &ctx, &range), cosret::OK);
    slowNextState();
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 1;
    EXPECT_EQ(pastWaiting([&] { return COSAPI_GetVerifyFPState(handle, &ctx, &result, &count); }),
              cosret::OK);
    EXPECT_EQ(result.record.index, 3u);
    expectNothingGivenUp();
}

TEST_F(SlowStateAnswer, AnEnrolmentTouchIsRead) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, 4);
    message.count = 2;
    ASSERT_EQ(COSAPI_EnrollFP(handle, &ctx, &message), cosret::OK);
    slowNextState();
    _COSAPI_FPRecord record{};
    EXPECT_EQ(pastWaiting([&] { return COSAPI_GetEnrollFPState(handle, &ctx, &record); }),
              cosret::DEV_FP_GOOD_FINGER);
    expectNothingGivenUp();
}

}  // namespace
