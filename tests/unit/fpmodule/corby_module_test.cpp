/*
 * Checks the module class behind CorbyFamily over an emulated link: repeats after damaged answers,
 * time limits, the pending enrolment slot and the stepwise image upload. Tests script the module's
 * answers by command, call the API, then examine the commands that arrived or the host calls on
 * the link.
 */
#include <algorithm>

#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using linkedtest::Bytes;

class CorbyModuleTest : public linkedtest::LinkedModuleTest<linkedtest::CorbyFamily> {
  protected:
    size_t sends(uint8_t command) const {
        const Bytes sent = commands();
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), command));
    }
    // The reads of the exchanges, those that drop what waits left out.
    std::vector<emu::HostCall> reads() const {
        std::vector<emu::HostCall> found;
        for (const emu::HostCall& call : devicetest::exchangeCalls(family.link)) {
            if (call.control.direction == devdir::BULK_READ) {
                found.push_back(call);
            }
        }
        return found;
    }
};

TEST_F(CorbyModuleTest, AStateRequestReportedDamagedIsSentAgain) {
    answerInTurn(0xF1, {{0xFF}, {0xFF}, {0xFF}, {0xE0}});
    EXPECT_EQ(family.api.getEnrollFPState(device(), &ctx, nullptr, nullptr), cosret::DEV_WAITING);
    EXPECT_EQ(sends(0xF1), 4u);
    bodies.clear();
    // More damaged answers are scripted than get used, so it is the limit on repeats that ends the
    // call, not a lack of answers.
    answerInTurn(0xF1, std::vector<Bytes>(12, Bytes{0xFF}));
    unsigned long count = 0;
    EXPECT_EQ(family.api.getVerifyFPState(device(), &ctx, nullptr, nullptr, &count),
              cosret::COMMAND_CRC_ERROR);
    EXPECT_EQ(sends(0xF1), 11u);
    EXPECT_EQ(count, 0u);
}

TEST_F(CorbyModuleTest, AStateRequestWaitsTwoSecondsAtMost) {
    // The result does not matter here, just the calls it makes on the link; the check for an empty
    // list keeps the loop from passing without testing anything.
    family.api.getEnrollFPState(device(), nullptr, nullptr, nullptr);
    const std::vector<emu::HostCall> calls = devicetest::exchangeCalls(family.link);
    ASSERT_FALSE(calls.empty());
    for (const emu::HostCall& call : calls) {
        EXPECT_EQ(call.control.timeoutEnabled, 1);
        EXPECT_EQ(call.control.timeout, 2000u);
    }
}

TEST_F(CorbyModuleTest, ARefusedEnrolmentStillNamesThePendingSlot) {
    answer(0x31, {0xF2});
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(8, 3);
    EXPECT_EQ(family.api.enrollFP(device(), &ctx, &message), cosret::DEV_FP_COMMON_ERROR);
    // This answer carries a status and no slot, so index 8 can only come from the enrolment
    // request, which is remembered even though the module refused it.
    answer(0xF1, {0x00});
    _COSAPI_FPRecord record{};
    ASSERT_EQ(family.api.getEnrollFPState(device(), &ctx, nullptr, &record), cosret::OK);
    EXPECT_EQ(record.index, 8u);
}

TEST_F(CorbyModuleTest, ThereIsNoCalibration) {
    EXPECT_EQ(family.api.calibrateFP(device(), &ctx), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(CorbyModuleTest, EachUploadStepReadsARoomierReply) {
    fingers().touch("thumb");
    unsigned long length = 0;
    ASSERT_EQ(family.api.getSensorImage(device(), &ctx, 3, nullptr, &length), cosret::OK);
    const Bytes sent = commands();
    const std::vector<emu::HostCall> rooms = reads();
    // One read per command, so read i belongs to command i in the loop below.
    ASSERT_EQ(rooms.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rooms[i].capacity, sent[i] == 0x47 ? 3500u : 1000u);
    }
    EXPECT_GE(sends(0x47), 4u);
}

TEST_F(CorbyModuleTest, AModuleThatIsNeverReadyIsGivenUp) {
    answer(0x47, {0xE0});
    unsigned long length = 0;
    EXPECT_EQ(family.api.getSensorImage(device(), &ctx, 3, nullptr, &length), cosret::DEV_TIMEOUT);
    // An answer of 0xE0 means not ready yet, so the poll is repeated up to the limit; then the
    // call sends the abort command 0xF2 before it reports the timeout.
    EXPECT_EQ(sends(0x47), MOCLinkFPModule::kMaxReadinessPolls);
    EXPECT_EQ(commands().back(), 0xF2);
}

}  // namespace
