/*
 * Enrols, lists, verifies and deletes a finger on an emulated module through the public calls, and
 * checks what they return once the module is unplugged. Enrolment and verification are each
 * started by one call and then asked for their state, while the test lays a finger on the emulated
 * sensor and lifts it again. The fixture connects the module before each test.
 */
#include <gtest/gtest.h>

#include <map>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using cosapitest::pastWaiting;

class PublicFingerprint : public cosapitest::ConnectedModuleTest {
  protected:
    void SetUp() override {
        ConnectedModuleTest::SetUp();
        ctx.timeoutEnabled = 1;
        ctx.timeout = 2000;
        connectAs(USB_MOC_TR560);
    }
    emu::FingerprintFamily& fingers() { return module->fingers(); }

    std::vector<uint64_t> listedSlots() {
        unsigned long count = 0;
        EXPECT_EQ(COSAPI_GetFPList(handle, &ctx, nullptr, &count), cosret::OK);
        // The call without a buffer asks for the number of fingers. One record more than that
        // keeps the vector from being empty when there are none: data() of an empty vector may be
        // null, which would make the second call another question for the number.
        std::vector<_COSAPI_FPRecord> records(count + 1);
        EXPECT_EQ(COSAPI_GetFPList(handle, &ctx, records.data(), &count), cosret::OK);
        std::vector<uint64_t> slots;
        for (unsigned long i = 0; i < count; ++i) {
            slots.push_back(records[i].index);
        }
        return slots;
    }

    // Starts a search over 100 slots from slot 0 and returns at once if that fails. The finger is
    // laid on after the start and lifted whatever the result, so that the next call begins with a
    // free sensor.
    COSAPI_RET verify(const std::string& finger, _COSAPI_VerifyFPResult& result) {
        _COSAPI_VerifyFPMessage range{};
        range.mode = COSAPI_VERIFY_RANGE;
        COSAPI_InitFPRecord_Index(&range.start, 0);
        range.count = 100;
        COSAPI_RET ret = COSAPI_VerifyFP(handle, &ctx, &range);
        if (ret != cosret::OK) {
            return ret;
        }
        fingers().touch(finger);
        unsigned long count = 1;
        ret = pastWaiting([&] { return COSAPI_GetVerifyFPState(handle, &ctx, &result, &count); });
        fingers().lift();
        return ret;
    }
};

TEST_F(PublicFingerprint, EnrolListVerifyAndDeleteThroughThePublicCalls) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, 5);
    message.count = 10;
    ASSERT_EQ(COSAPI_EnrollFP(handle, &ctx, &message), cosret::OK);
    _COSAPI_FPRecord record{};
    // With a count of 10, touches 1 to 9 each report a good finger, and the tenth, below, ends the
    // enrolment with OK and gives the record.
    for (int touch = 1; touch < 10; ++touch) {
        ASSERT_TRUE(fingers().touch("thumb"));
        EXPECT_EQ(pastWaiting([&] { return COSAPI_GetEnrollFPState(handle, &ctx, &record); }),
                  cosret::DEV_FP_GOOD_FINGER)
            << "touch " << touch;
        fingers().lift();
    }
    ASSERT_TRUE(fingers().touch("thumb"));
    ASSERT_EQ(pastWaiting([&] { return COSAPI_GetEnrollFPState(handle, &ctx, &record); }),
              cosret::OK);
    fingers().lift();
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 5u);
    EXPECT_EQ(listedSlots(), (std::vector<uint64_t>{5}));

    _COSAPI_VerifyFPResult result{};
    ASSERT_EQ(verify("thumb", result), cosret::OK);
    EXPECT_EQ(result.record.index, 5u);
    // Another finger: the module finds no match.
    EXPECT_EQ(verify("index", result), cosret::DEV_FP_COMMON_ERROR);

    // The record that the enrolment gave back serves as the target of the deletion. The result is
    // checked twice, in the public list and in the module's own store.
    const _COSAPI_FPRecord target = record;
    EXPECT_EQ(COSAPI_DeleteFP(handle, &ctx, &target, 1), cosret::OK);
    EXPECT_TRUE(listedSlots().empty());
    EXPECT_TRUE(fingers().slots().empty());
}

}  // namespace

namespace {

// The module is pulled while a verification is under way. The state is asked for directly, without
// pastWaiting, so the very first answer has to be the failure.
TEST_F(PublicFingerprint, UnpluggedModuleIsACommunicationFailure) {
    _COSAPI_VerifyFPMessage range{};
    range.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&range.start, 0);
    range.count = 100;
    ASSERT_EQ(COSAPI_VerifyFP(handle, &ctx, &range), cosret::OK);
    module->unplug();
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 1;
    EXPECT_EQ(COSAPI_GetVerifyFPState(handle, &ctx, &result, &count), cosret::COMMUNICATE_FAIL);
    // The device stays gone: later calls say so as well.
    EXPECT_EQ(COSAPI_GetVerifyFPState(handle, &ctx, &result, &count), cosret::COMMUNICATE_FAIL);
}

}  // namespace
