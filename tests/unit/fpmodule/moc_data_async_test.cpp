/*
 * Runs enrolment and matching through FPAPI_WBFMOCDataAdvFPModule while the emulated module holds
 * its state polls open. A start call is followed by repeated state calls in waitBeyond until the
 * result is no longer DEV_WAITING. The tests then count the data area commands, 0xA6 for reading
 * and 0xA5 for writing, to show how often one outcome touches that area.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/fpmodule/FPAPI_WBFMOCDataAdvFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::Bytes;
using fptest::enrollMessage;
using fptest::waitBeyond;

class MOCDataAsync : public fptest::MOCTest {
  protected:
    void SetUp() override {
        fptest::MOCTest::SetUp();
        fingers().setHeldPolls(true);
        api = std::make_unique<FPAPI_WBFMOCDataAdvFPModule>(&transport);
    }
    void TearDown() override {
        // Done before the base teardown, the reverse of SetUp; a plain member would live on until
        // after TearDown.
        api.reset();
        fptest::MOCTest::TearDown();
    }

    std::unique_ptr<FPAPI_WBFMOCDataAdvFPModule> api;
};

TEST_F(MOCDataAsync, CompletionIsTakenOnceAndStoredOnce) {
    watch(0xA6);
    watch(0xA5);
    _COSAPI_EnrollFPMessage message = enrollMessage(5, 1);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    fingers().touch("A");
    _COSAPI_FPRecord record{};
    const Bytes marker{0};
    // The type of the record passed in selects the output form, so a one-byte data record asks for
    // data form.
    COSAPI_InitFPRecord_Data(&record, marker.data(), marker.size());
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING,
                         [&] { return api->getEnrollFPState(device, &ctx, nullptr, &record); }),
              cosret::OK);
    // Two bytes of slot number, high byte first, and a 32-byte identity.
    ASSERT_EQ(record.length, 34u);
    EXPECT_EQ(Bytes(record.data, record.data + 2), (Bytes{0x00, 0x05}));
    // Slot 5 starts at 5 * 64 = 320 = 0x0140, and one record is 0x0040 bytes long.
    EXPECT_EQ(sent(0xA6), (std::vector<Bytes>{{0x01, 0x40, 0x00, 0x40}}));
    const std::vector<Bytes> writes = sent(0xA5);
    ASSERT_EQ(writes.size(), 1u);
    // Bytes 0 to 3 are offset and length, 4 to 7 the record's own header; the identity starts at
    // 8.
    EXPECT_EQ(Bytes(writes[0].begin() + 8, writes[0].begin() + 40),
              Bytes(record.data + 2, record.data + 34));
    // The completion is used up, so a further call waits again and must not repeat the read and
    // write of the data area.
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, &record), cosret::DEV_WAITING);
    EXPECT_EQ(sent(0xA6).size(), 1u);
    COSAPI_FreeFPRecord(&record);
}

TEST_F(MOCDataAsync, MatchOutcomeInBothForms) {
    // Placed straight into the module, so no identity is written for slot 3.
    ASSERT_TRUE(fingers().store(3, "A"));
    _COSAPI_VerifyFPMessage range = fptest::rangeMessage(0, 5);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    fingers().touch("A");
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    EXPECT_EQ(
        waitBeyond(cosret::DEV_WAITING,
                   [&] { return api->getVerifyFPState(device, &ctx, nullptr, &result, &count); }),
        cosret::OK);
    EXPECT_EQ(result.record.index, 3u);
    const uint32_t reads = module->commandCount(0xA6);
    EXPECT_EQ(reads, 0u);
    const Bytes marker{0};
    for (uint32_t i = 1; i <= 2; ++i) {
        COSAPI_InitFPRecord_Data(&result.record, marker.data(), marker.size());
        // Unlike an enrolment's completion, the match outcome can be asked for again; each request
        // in data form costs one read.
        ASSERT_EQ(api->getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::OK);
        ASSERT_EQ(result.record.type, COSAPI_FPRECORD_DATA);
        // Never written: the placeholder identity of slot 3.
        Bytes expected{0x00, 0x03};
        expected.insert(expected.end(), 32, 0x33);
        EXPECT_EQ(Bytes(result.record.data, result.record.data + result.record.length), expected);
        EXPECT_EQ(module->commandCount(0xA6), i);
        COSAPI_FreeFPRecord(&result.record);
    }
}

TEST_F(MOCDataAsync, AbortEndsTheHeldPoll) {
    _COSAPI_EnrollFPMessage message = enrollMessage(5, 3);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    EXPECT_EQ(api->abortFP(device, &ctx), cosret::OK);
    // No finger touches, so the abort is what ends the wait, and nothing may reach the data area.
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING,
                         [&] { return api->getEnrollFPState(device, &ctx, nullptr, nullptr); }),
              cosret::DEV_OP_CANCEL);
    EXPECT_EQ(module->commandCount(0xA5), 0u);
}

}  // namespace
