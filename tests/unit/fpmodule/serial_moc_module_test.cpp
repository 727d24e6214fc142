/*
 * Exercises the serial match-on-chip class against an emulated line, with frames either answered
 * on request or sent unasked by the test. The feature block decides how state is obtained: with
 * the report flag set the class only listens, otherwise it sends a request. Other tests cover
 * refusal without the list capability, repeated requests after damaged frames, and calls without a
 * transport. Most expectations compare the sequence of command bytes that reached the module.
 */
#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"

namespace {

using linkedtest::Bytes;

class SerialMOCTest : public linkedtest::LinkedModuleTest<linkedtest::SerialFamily> {
  protected:
    // The module sends a state reply of its own.
    void report(const Bytes& body) { family.line.sendRaw(emu::buildPacket(body, nullptr)); }
};

TEST_F(SerialMOCTest, AReportingModuleIsListenedToWithoutARequest) {
    family.feature.m_reportState = 1;
    // The frame is queued before the call, so the read finds it waiting.
    report({0xE2});
    _COSAPI_VerifyFPResult result{};
    // 77 is a sentinel: an error report must leave the caller's result and count alone.
    result.record = fptest::indexRecord(77);
    unsigned long count = 0;
    EXPECT_EQ(family.api.getVerifyFPState(device(), &ctx, nullptr, &result, &count),
              cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(result.record.index, 77u);
    EXPECT_EQ(count, 0u);
    // A zero status, then the slot 00 03 and the extra value 00 01, both high byte first: index 3,
    // extraValue 1.
    report({0x00, 0x00, 0x03, 0x00, 0x01});
    ASSERT_EQ(family.api.getVerifyFPState(device(), &ctx, nullptr, &result, &count), cosret::OK);
    EXPECT_EQ(result.record.index, 3u);
    EXPECT_EQ(result.extraValue, 1u);
    EXPECT_EQ(count, 1u);
    report({0xE4});
    EXPECT_EQ(family.api.getEnrollFPState(device(), &ctx, nullptr, nullptr),
              cosret::DEV_FP_GOOD_FINGER);
    EXPECT_TRUE(family.line.writes().empty());
    // The module has four seconds to report.
    const std::vector<uint64_t> limits = family.line.readTimeouts();
    // Without this check the comparison below would also pass for an empty list.
    ASSERT_FALSE(limits.empty());
    EXPECT_EQ(limits, std::vector<uint64_t>(limits.size(), 4000u));
}

TEST_F(SerialMOCTest, WithoutTheReportFlagTheStateIsAskedFor) {
    family.feature.m_reportState = 0;
    unsigned long count = 0;
    EXPECT_EQ(family.api.getVerifyFPState(device(), &ctx, nullptr, nullptr, &count),
              cosret::DEV_STATE_INVALID);
    EXPECT_EQ(commands(), Bytes({0xF1}));
}

TEST_F(SerialMOCTest, ListMatchNeedsTheCapability) {
    // A feature block that denies the capability and an absent block must give the same refusal,
    // with nothing sent.
    family.feature.m_supportListMatch = 0;
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    EXPECT_EQ(family.api.verifyFP(device(), &ctx, &byList), cosret::NOT_SUPPORTED);
    family.transport.m_feature = nullptr;
    EXPECT_EQ(family.api.verifyFP(device(), &ctx, &byList), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(SerialMOCTest, CalibratesAndAborts) {
    EXPECT_EQ(family.api.calibrateFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(family.api.abortFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(commands(), Bytes({0x40, 0xF2}));
}

TEST_F(SerialMOCTest, AModuleThatReportsDamagedFramesIsAskedAgain) {
    // Two 0xFF answers each cause a resend; the third answer, 0xE0, reads as waiting. That makes
    // three requests in all.
    answerInTurn(0xF1, {{0xFF}, {0xFF}, {0xE0}});
    EXPECT_EQ(family.api.getEnrollFPState(device(), &ctx, nullptr, nullptr), cosret::DEV_WAITING);
    EXPECT_EQ(commands(), Bytes({0xF1, 0xF1, 0xF1}));
}

TEST_F(SerialMOCTest, NoTransportNoExchange) {
    // A null transport is accepted at construction; it is the later calls that must report it.
    FPAPI_SerialMOCFPModule orphan(nullptr);
    unsigned long count = 0;
    EXPECT_EQ(orphan.getFPList(device(), &ctx, nullptr, &count), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.abortFP(device(), &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.deleteFP(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
}

}  // namespace
