#include <algorithm>

#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"

namespace {

using fptest::waitBeyond;
using linkedtest::Bytes;

// The module holds back its answer to the state request, which it sends when a test
// reports news; an abort has it answer the waiting request with "cancelled". News
// answers a request the module has read: a worker puts the line in step before it asks.
class SerialMOCAsyncTest : public linkedtest::LinkedModuleTest<linkedtest::SerialAdvFamily> {
  protected:
    void SetUp() override {
        LinkedModuleTest::SetUp();
        emu::FrameHandler inner = handler;
        handler = [inner](const Bytes& body) -> std::optional<Bytes> {
            if (body.size() == 1 && body[0] == 0xF1) {
                return std::nullopt;
            }
            if (body.size() == 1 && body[0] == 0xF2) {
                return Bytes{0xF3};
            }
            return inner(body);
        };
    }
    // Reports news once the module has read its `request`-th state request.
    void report(const Bytes& body, size_t request = 1) {
        ASSERT_TRUE(usbtest::eventually([&] { return sends(0xF1) >= request; }));
        family.line.sendRaw(emu::buildPacket(body, nullptr));
    }
    COSAPI_RET enrollState(_COSAPI_FPRecord* record = nullptr) {
        return family.api.getEnrollFPState(device(), &ctx, nullptr, record);
    }
    size_t sends(uint8_t command) const {
        const Bytes sent = commands();
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), command));
    }
};

TEST_F(SerialMOCAsyncTest, EachEnrolmentStatusIsHandedOverOnce) {
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(6, 3);
    ASSERT_EQ(family.api.enrollFP(device(), &ctx, &message), cosret::OK);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    report({0xE4});
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_FP_GOOD_FINGER);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    report({0x00}, 2);
    _COSAPI_FPRecord record{};
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(&record); }), cosret::OK);
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 6u);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
}

TEST_F(SerialMOCAsyncTest, TheMatchOutcomeStaysUntilTheNextMatch) {
    const _COSAPI_VerifyFPMessage message = fptest::rangeMessage(0, 20);
    ASSERT_EQ(family.api.verifyFP(device(), &ctx, &message), cosret::OK);
    report({0x00, 0x00, 0x03, 0x00, 0x01});
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    auto state = [&] {
        return family.api.getVerifyFPState(device(), &ctx, nullptr, &result, &count);
    };
    ASSERT_EQ(waitBeyond(cosret::DEV_WAITING, state), cosret::OK);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(result.record.index, 3u);
        EXPECT_EQ(result.extraValue, 1u);
        EXPECT_EQ(count, 1u);
        result = {};
        count = 0;
        ASSERT_EQ(state(), cosret::OK);
    }
    EXPECT_EQ(sends(0xF1), 1u);
}

TEST_F(SerialMOCAsyncTest, ANewMatchStopsTheWaitingOneWithoutTakingItsAnswer) {
    const _COSAPI_VerifyFPMessage message = fptest::rangeMessage(0, 20);
    ASSERT_EQ(family.api.verifyFP(device(), &ctx, &message), cosret::OK);
    // The first worker has its request answered with "cancelled" and keeps the answer
    // from the second.
    ASSERT_EQ(family.api.verifyFP(device(), &ctx, &message), cosret::OK);
    report({0x00, 0x00, 0x05, 0x00, 0x02}, 2);
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    EXPECT_EQ(
        waitBeyond(
            cosret::DEV_WAITING,
            [&] { return family.api.getVerifyFPState(device(), &ctx, nullptr, &result, &count); }),
        cosret::OK);
    EXPECT_EQ(result.record.index, 5u);
    EXPECT_EQ(sends(0xF2), 1u);
}

TEST_F(SerialMOCAsyncTest, AnAbortEndsTheWaitingEnrolment) {
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(6, 3);
    ASSERT_EQ(family.api.enrollFP(device(), &ctx, &message), cosret::OK);
    // The abort answers the request that waits.
    ASSERT_TRUE(usbtest::eventually([&] { return sends(0xF1) == 1; }));
    EXPECT_EQ(family.api.abortFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_OP_CANCEL);
    EXPECT_EQ(sends(0xF2), 1u);
    // This module's abort write may take 64 ms, not the 32 ms of the other lines.
    const std::vector<uint64_t> limits = family.line.writeLimits();
    EXPECT_EQ(std::count(limits.begin(), limits.end(), 64u), 1);
    EXPECT_EQ(std::count(limits.begin(), limits.end(), 32u), 0);
}

TEST_F(SerialMOCAsyncTest, AStartCommandGoesOutOnce) {
    answer(0x31, {0xFF});
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(6, 3);
    EXPECT_EQ(family.api.enrollFP(device(), &ctx, &message), cosret::COMMAND_CRC_ERROR);
    EXPECT_EQ(sends(0x31), 1u);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    EXPECT_EQ(sends(0xF1), 0u);
}

}  // namespace
