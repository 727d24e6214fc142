#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/fpmodule/FPAPI_WBFMOCAdvFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::enrollMessage;
using fptest::rangeMessage;
using fptest::waitBeyond;

class MOCAsync : public fptest::MOCTest {
  protected:
    void SetUp() override {
        fptest::MOCTest::SetUp();
        fingers().setHeldPolls(true);
        api = std::make_unique<FPAPI_WBFMOCAdvFPModule>(&transport);
    }
    void TearDown() override {
        api.reset();
        fptest::MOCTest::TearDown();
    }
    COSAPI_RET enrollState(_COSAPI_FPRecord* record = nullptr) {
        return api->getEnrollFPState(device, &ctx, nullptr, record);
    }
    COSAPI_RET verifyState(_COSAPI_VerifyFPResult* result, unsigned long* count) {
        return api->getVerifyFPState(device, &ctx, nullptr, result, count);
    }
    // Waits until the worker's state request reached the module.
    void waitForPoll(uint32_t polls) {
        for (int i = 0; i < 600 && module->commandCount(0xF1) < polls; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(module->commandCount(0xF1), polls);
    }

    std::unique_ptr<FPAPI_WBFMOCAdvFPModule> api;
};

TEST_F(MOCAsync, EachEnrolStatusIsHandedOverOnce) {
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    _COSAPI_EnrollFPMessage message = enrollMessage(4, 2);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    waitForPoll(1);
    // A held request waits for the touch, and counts as one that found it waiting.
    EXPECT_EQ(module->commands().execute("waiting-polls"), "ok polls 1");
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    fingers().touch("A");
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_FP_GOOD_FINGER);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    fingers().touch("A", emu::TouchQuality::Redundant);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_FP_REDUNDANT);
    fingers().touch("A");
    _COSAPI_FPRecord record{};
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(&record); }), cosret::OK);
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 4u);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    EXPECT_EQ(fingers().slots().count(4), 1u);
}

TEST_F(MOCAsync, MatchOutcomeIsKeptUntilTheNextMatch) {
    ASSERT_TRUE(fingers().store(3, "A"));
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 8);
    unsigned long count = 0;
    _COSAPI_VerifyFPResult result{};
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_WAITING);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    fingers().touch("A");
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::OK);
    for (int i = 0; i < 2; ++i) {
        result = {};
        EXPECT_EQ(verifyState(&result, &count), cosret::OK);
        EXPECT_EQ(result.record.index, 3u);
        EXPECT_EQ(result.extraValue, emu::FingerprintFamily::kMatchScore);
        EXPECT_EQ(count, 1u);
    }
    const uint32_t polls = module->commandCount(0xF1);
    EXPECT_EQ(polls, 1u);

    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_WAITING);
    fingers().touch("B");
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_FP_COMMON_ERROR);

    // A refused start leaves the outcome of the last match.
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    transport.m_feature = nullptr;
    EXPECT_EQ(api->verifyFP(device, &ctx, &byList), cosret::NOT_SUPPORTED);
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_FP_COMMON_ERROR);
}

// Whatever the module answers the one state request with is the match's outcome.
TEST_F(MOCAsync, TheFirstAnswerIsTheOutcome) {
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 8);
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    answer(0xF1, 0x00, {0x00, 0x03, 0x00, 0x01});
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::OK);
    EXPECT_EQ(verifyState(&result, &count), cosret::OK);
    EXPECT_EQ(result.record.index, 3u);
    EXPECT_EQ(result.extraValue, 1u);

    answer(0xF1, 0xE7);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::DEV_FP_NO_FINGER);
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_FP_NO_FINGER);
    answer(0xF1, 0x00, {0x00, 0x03, 0x00});
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(module->commandCount(0xF1), 3u);
}

TEST_F(MOCAsync, AbortAnswersTheHeldPoll) {
    _COSAPI_EnrollFPMessage message = enrollMessage(6, 3);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    waitForPoll(1);
    EXPECT_EQ(api->abortFP(device, &ctx), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_OP_CANCEL);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    // No stray reply is left behind: the next exchange reads its own answer.
    ASSERT_TRUE(fingers().store(9, "B"));
    unsigned long count = 0;
    EXPECT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
}

// A restart while the worker waits: the module owes the first state request its
// answer and gives it, however late. The stopped worker reads it, so every later
// command still reads its own reply.
TEST_F(MOCAsync, ARestartLeavesNoAnswerOwed) {
    ASSERT_TRUE(fingers().store(3, "A"));
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 8);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    waitForPoll(1);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    waitForPoll(2);
    fingers().touch("A");
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return verifyState(&result, &count); }),
              cosret::OK);
    EXPECT_EQ(result.record.index, 3u);

    // An enrolment started over a waiting match is kept in step as well.
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    waitForPoll(3);
    _COSAPI_EnrollFPMessage message = enrollMessage(6, 2);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    waitForPoll(4);
    fingers().touch("B");
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_FP_GOOD_FINGER);
    fingers().touch("B");
    _COSAPI_FPRecord record{};
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(&record); }), cosret::OK);
    EXPECT_EQ(record.index, 6u);

    // The abort that a caller sends before its next operation finds nothing owed.
    EXPECT_EQ(api->abortFP(device, &ctx), cosret::OK);
    EXPECT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
}

// A worker stopped while the module answers its abort later than the worker waits, only
// once the host writes again: the answer is owed, and the next command reads it away
// before it goes out, past the check that the family's core installs.
TEST_F(MOCAsync, TheAnswerAStoppedWorkerGaveUpOnIsOwed) {
    transporttest::installModuleCheck(transport);
    ASSERT_TRUE(fingers().store(3, "A"));
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 8);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    waitForPoll(1);
    module->holdReply(1, 0xF2);
    api->endWorkers();
    EXPECT_EQ(module->pendingFaults(), "");
    unsigned long count = 0;
    EXPECT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
}

// Late answers travel under the channel key the state request came under.
TEST_F(MOCAsync, HeldAnswersOnAnEncryptedChannel) {
    emu::ChannelKeys keys;
    for (size_t i = 0; i < keys.key.size(); ++i) {
        keys.key[i] = static_cast<uint8_t>(0xA0 + i);
    }
    keys.iv = module->identity().channelIv;
    module->core().setChannelKeys(keys);
    std::memcpy(transport.m_cryptParam.m_key.get(), keys.key.data(), 16);
    transport.m_cryptParam.m_keyLen = 16;
    std::memcpy(transport.m_cryptParam.m_iv.get(), keys.iv.data(), 16);
    transport.m_cryptParam.m_ivLen = 16;
    transport.m_curCryptParam = &transport.m_cryptParam;

    _COSAPI_EnrollFPMessage message = enrollMessage(6, 3);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    waitForPoll(1);
    fingers().touch("A");
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_FP_GOOD_FINGER);
    waitForPoll(2);
    EXPECT_EQ(api->abortFP(device, &ctx), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING, [&] { return enrollState(); }),
              cosret::DEV_OP_CANCEL);
}

// The module never answers; ending the object ends the worker that waits for it.
// (One worker at a time: an untagged reply could reach the other kind's read.)
TEST_F(MOCAsync, DestructionEndsAWorkerOnASilentModule) {
    _COSAPI_EnrollFPMessage message = enrollMessage(6, 3);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    waitForPoll(1);
    api.reset();
    api = std::make_unique<FPAPI_WBFMOCAdvFPModule>(&transport);
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 8);
    ASSERT_EQ(api->verifyFP(device, &ctx, &range), cosret::OK);
    waitForPoll(2);
    api.reset();
    SUCCEED();
}

TEST_F(MOCAsync, StartFailuresStartNoWorker) {
    _COSAPI_EnrollFPMessage message = enrollMessage(300, 3);
    EXPECT_EQ(api->enrollFP(device, &ctx, &message), cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(api->enrollFP(device, &ctx, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(api->verifyFP(device, &ctx, nullptr), cosret::ARGUMENTBAD);
    unsigned long count = 0;
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_WAITING);
    EXPECT_EQ(module->commandCount(0xF1), 0u);
    FPAPI_WBFMOCAdvFPModule detached(nullptr);
    EXPECT_EQ(detached.abortFP(device, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::BASEAPI_INVALID);
}

}  // namespace
