/*
 * Exercises FPAPI_WBFMOCFPModule, which addresses fingerprints by slot number alone, against an
 * emulated module. An operation begins with enrollFP or verifyFP, goes on as touches arrive, and
 * is followed by polling the matching state call until it gives a final result or an abort ends
 * it. Some tests record the payloads sent, some feed in canned replies with answer(), and others
 * compare the module's slot table before and after. The checks on arguments, capability and
 * transport are tested for their order too, since the order decides which error a caller sees.
 */
#include <gtest/gtest.h>

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::Bytes;
using fptest::enrollMessage;
using fptest::indexRecord;
using fptest::rangeMessage;

class MOCModule : public fptest::MOCTest {
  protected:
    // Without a record the caller learns just the progress; with one, the slot is filled in on
    // completion.
    COSAPI_RET enrollState(_COSAPI_FPRecord* record = nullptr) {
        return api.getEnrollFPState(device, &ctx, nullptr, record);
    }
    COSAPI_RET verifyState(_COSAPI_VerifyFPResult* result, unsigned long* count) {
        return api.getVerifyFPState(device, &ctx, nullptr, result, count);
    }

    FPAPI_WBFMOCFPModule api{&transport};
};

TEST_F(MOCModule, EnrolmentPayloads) {
    watch(0x31);
    _COSAPI_EnrollFPMessage message = enrollMessage(5, 10);
    // The flags share the last payload byte: first is 1, second is 2, third is 4, so first and
    // third together give 5.
    message.firstFlag = 1;
    message.thirdFlag = 1;
    ASSERT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
    // The touch count travels in one byte, so 0x10A goes out as 0x0A, the same as 10.
    message = enrollMessage(5, 0x10A);
    message.secondFlag = 1;
    ASSERT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
    EXPECT_EQ(sent(0x31),
              (std::vector<Bytes>{{0x00, 0x05, 0x0A, 0x00, 0x05}, {0x00, 0x05, 0x0A, 0x00, 0x02}}));
}

TEST_F(MOCModule, MatchPayloads) {
    watch(0x32);
    watch(0x33);
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 300);
    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    // Start slot 0 and count 300 = 0x012C, two bytes each with the high byte first.
    EXPECT_EQ(sent(0x32), (std::vector<Bytes>{{0x00, 0x00, 0x01, 0x2C}}));

    _COSAPI_FPRecord list[2] = {indexRecord(3), indexRecord(200)};
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    byList.list = list;
    byList.count = 2;
    ASSERT_EQ(api.verifyFP(device, &ctx, &byList), cosret::OK);
    // An empty list is accepted as long as the list pointer is set, and goes out as a command
    // without payload.
    byList.count = 0;
    ASSERT_EQ(api.verifyFP(device, &ctx, &byList), cosret::OK);
    // A list holds one byte per slot, 200 being 0xC8; this is what limits it to slots up to 255.
    EXPECT_EQ(sent(0x33), (std::vector<Bytes>{{0x03, 0xC8}, {}}));
}

// A slot goes to the module only in a field that holds it whole.
TEST_F(MOCModule, SlotsBeyondTheirFieldAreRefused) {
    watch(0x31);
    watch(0x33);
    watch(0xA3);
    // Cut to 16 bits, 0x10005 would enrol into slot 5 instead.
    _COSAPI_EnrollFPMessage message = enrollMessage(0x10005, 3);
    EXPECT_EQ(api.enrollFP(device, &ctx, &message), cosret::ARGUMENTBAD);
    // In a list entry of one byte, 300 would turn into 300 - 256 = 44.
    _COSAPI_FPRecord list[2] = {indexRecord(3), indexRecord(300)};
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    byList.list = list;
    byList.count = 2;
    EXPECT_EQ(api.verifyFP(device, &ctx, &byList), cosret::ARGUMENTBAD);
    _COSAPI_FPRecord a = indexRecord(9);
    // 265 - 256 = 9, so a shortened slot would compare slot 9 with itself and report a match.
    _COSAPI_FPRecord b = indexRecord(265);
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &a, &b), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.deleteCharacter(device, &ctx, 0x10004, 1), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent(0x31).empty());
    EXPECT_TRUE(sent(0x33).empty());
    EXPECT_TRUE(sent(0xA3).empty());
    // 0x0C is counted to show that the refused deletion did not remove slot 4, which 0x10004 would
    // be cut to.
    EXPECT_EQ(module->commandCount(0x0C), 0u);
}

TEST_F(MOCModule, ListMatchNeedsTheCapability) {
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    // The list in the message is null all along. While the capability is missing the answer is
    // NOT_SUPPORTED, so that check comes before the one on the list.
    transport.m_feature = nullptr;
    EXPECT_EQ(api.verifyFP(device, &ctx, &byList), cosret::NOT_SUPPORTED);
    COSFeature_FPModule plain;
    transport.m_feature = &plain;
    EXPECT_EQ(api.verifyFP(device, &ctx, &byList), cosret::NOT_SUPPORTED);
    // Back to the fixture's own feature object; the pointer must not outlast the local one.
    transport.m_feature = &feature;
    EXPECT_EQ(api.verifyFP(device, &ctx, &byList), cosret::ARGUMENTBAD);
    EXPECT_EQ(module->commandCount(0x33), 0u);
    // A mode that is neither range nor list is a bad argument, whatever the feature says.
    byList.mode = 3;
    EXPECT_EQ(api.verifyFP(device, &ctx, &byList), cosret::ARGUMENTBAD);
}

TEST_F(MOCModule, EnrolmentByTouches) {
    // Three accepted touches are needed. The table below supplies two of them, and the redundant,
    // partial and bad ones in between do not count.
    _COSAPI_EnrollFPMessage message = enrollMessage(12, 3);
    ASSERT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
    EXPECT_EQ(enrollState(), cosret::DEV_WAITING);
    EXPECT_EQ(module->commands().execute("waiting-polls"), "ok polls 1");
    const std::pair<emu::TouchQuality, COSAPI_RET> touches[] = {
        {emu::TouchQuality::Accepted, cosret::DEV_FP_GOOD_FINGER},
        {emu::TouchQuality::Redundant, cosret::DEV_FP_REDUNDANT},
        {emu::TouchQuality::Partial, cosret::DEV_FP_NOT_FULL_FINGER},
        {emu::TouchQuality::Bad, cosret::DEV_FP_BAD_IMAGE},
        {emu::TouchQuality::Accepted, cosret::DEV_FP_GOOD_FINGER},
    };
    for (const auto& [quality, expected] : touches) {
        ASSERT_TRUE(fingers().touch("A", quality));
        // The finger is gone before the poll; the module keeps the news of the touch until it is
        // asked for.
        fingers().lift();
        EXPECT_EQ(enrollState(), expected);
    }
    // The third accepted touch completes the enrolment, so this poll gives OK instead of
    // DEV_FP_GOOD_FINGER.
    ASSERT_TRUE(fingers().touch("A"));
    _COSAPI_FPRecord record{};
    EXPECT_EQ(enrollState(&record), cosret::OK);
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 12u);
    EXPECT_EQ(fingers().slots(), (std::map<uint16_t, std::string>{{12, "A"}}));
    // Only the request that found the enrolment waiting counted: not those that took a
    // touch's news, nor the idle module's.
    enrollState();
    EXPECT_EQ(module->commands().execute("waiting-polls"), "ok polls 1");
}

TEST_F(MOCModule, VerificationWithAndWithoutAMatch) {
    ASSERT_TRUE(fingers().store(3, "A"));
    ASSERT_TRUE(fingers().store(7, "B"));
    // Ten slots from 0 on, which takes in both stored fingers.
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 10);
    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_WAITING);
    fingers().touch("B");
    EXPECT_EQ(verifyState(&result, &count), cosret::OK);
    EXPECT_EQ(result.record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(result.record.index, 7u);
    EXPECT_EQ(result.extraValue, emu::FingerprintFamily::kMatchScore);
    EXPECT_EQ(count, 1u);

    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    fingers().touch("C");
    // A finger without a match ends in an error code, not in OK with a count of zero.
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_FP_COMMON_ERROR);
    // B is outside the range from 4 of 2 slots.
    range = rangeMessage(4, 2);
    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    fingers().touch("B");
    EXPECT_EQ(verifyState(&result, &count), cosret::DEV_FP_COMMON_ERROR);
}

TEST_F(MOCModule, MatchStateReplies) {
    unsigned long count = 0;
    // The count is required, while the result may be null, as the call further down shows.
    EXPECT_EQ(verifyState(nullptr, nullptr), cosret::ARGUMENTBAD);
    // Two bytes of slot and two of score, high byte first: slot 7 and 0x002A = 42. The canned
    // reply stays in place for both polls that follow.
    answer(0xF1, 0x00, {0x00, 0x07, 0x00, 0x2A});
    _COSAPI_VerifyFPResult result{};
    EXPECT_EQ(verifyState(&result, &count), cosret::OK);
    EXPECT_EQ(result.record.index, 7u);
    EXPECT_EQ(result.extraValue, 42u);
    count = 0;
    EXPECT_EQ(verifyState(nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
    // One byte short of the four; the score would be incomplete.
    answer(0xF1, 0x00, {0x00, 0x07, 0x00});
    EXPECT_EQ(verifyState(&result, &count), cosret::RECEIVE_DATA_INVALID);
}

TEST_F(MOCModule, SlotTable) {
    unsigned long count = 5;
    _COSAPI_FPRecord records[3] = {};
    EXPECT_EQ(api.getFPList(device, &ctx, records, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
    for (uint16_t slot : {0, 2, 15}) {
        ASSERT_TRUE(fingers().store(slot, "F" + std::to_string(slot)));
    }
    // Three slots are stored but there is room for two. The call fails, sets the count to the
    // three needed and leaves the records as they were.
    count = 2;
    EXPECT_EQ(api.getFPList(device, &ctx, records, &count), 0xFFFFFFFFu);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].type, COSAPI_FPRECORD_EMPTY);
    // Uses the count of 3 left by the failed call, which is also the size of the array.
    EXPECT_EQ(api.getFPListBios(device, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[0].index, 0u);
    EXPECT_EQ(records[1].index, 2u);
    EXPECT_EQ(records[2].index, 15u);
    // With a null array the call merely counts, so a capacity of zero is no error.
    count = 0;
    EXPECT_EQ(api.getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(api.getFPList(device, &ctx, records, nullptr), cosret::BASEAPI_INVALID);
}

TEST_F(MOCModule, DeleteAndDeleteAll) {
    for (uint16_t slot : {1, 4, 6}) {
        ASSERT_TRUE(fingers().store(slot, "A"));
    }
    _COSAPI_FPRecord records[2] = {indexRecord(4), {}};
    records[1].type = COSAPI_FPRECORD_DATA;
    // The records are handled in order: slot 4 is already deleted when the second record is
    // refused. A failed call can therefore have changed the module.
    EXPECT_EQ(api.deleteFP(device, &ctx, records, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(fingers().slots(), (std::map<uint16_t, std::string>{{1, "A"}, {6, "A"}}));
    FPAPI_WBFMOCFPModule detached(static_cast<BaseAPIEx_WBFKey*>(nullptr));
    // An array with a count of zero asks for nothing, and succeeds even without a transport.
    EXPECT_EQ(detached.deleteFP(device, &ctx, records, 0), cosret::OK);
    // A null array means all slots, which needs the module; hence the error here and the empty
    // table after the next call.
    EXPECT_EQ(detached.deleteFP(device, &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.deleteFP(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_TRUE(fingers().slots().empty());
}

TEST_F(MOCModule, AbortEndsTheEnrolment) {
    _COSAPI_EnrollFPMessage message = enrollMessage(2, 3);
    ASSERT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
    EXPECT_EQ(api.abortFP(device, &ctx), cosret::OK);
    EXPECT_EQ(enrollState(), cosret::DEV_OP_CANCEL);
    fingers().touch("A");
    // A touch after the abort must not revive the enrolment.
    EXPECT_NE(enrollState(), cosret::OK);
    EXPECT_TRUE(fingers().slots().empty());
}

TEST_F(MOCModule, CompareAndImages) {
    fingers().store(9, "A");
    fingers().store(10, "A");
    fingers().store(11, "B");
    _COSAPI_FPRecord nine = indexRecord(9);
    _COSAPI_FPRecord ten = indexRecord(10);
    _COSAPI_FPRecord eleven = indexRecord(11);
    watch(0xA3);
    // Equal slots are settled on the host; the payloads below show no request for 9 against 9.
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &nine, &nine), cosret::OK);
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &nine, &ten), cosret::OK);
    // Slots 9 and 10 hold the same finger and match; slot 11 holds another one, which the module
    // reports as a failure.
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &nine, &eleven), cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(sent(0xA3), (std::vector<Bytes>{{0x09, 0x0A}, {0x09, 0x0B}}));

    unsigned long length = 0;
    EXPECT_EQ(api.getSensorImage(device, &ctx, 3, nullptr, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getSensorImage(device, &ctx, 0, nullptr, &length), cosret::DEV_FP_NO_FINGER);
    fingers().touch("A");
    // A null buffer asks for the length of the image.
    EXPECT_EQ(api.getSensorImage(device, &ctx, 1, nullptr, &length), cosret::OK);
    ASSERT_GT(length, 0u);
    std::vector<unsigned char> image(length);
    unsigned long shorter = length - 1;
    EXPECT_EQ(api.getSensorImage(device, &ctx, 1, image.data(), &shorter),
              cosret::BUFFER_TOO_SMALL);
    // Unlike the slot list, a buffer that is too small does not bring back the length needed, so
    // it has to be asked for first.
    EXPECT_EQ(shorter, length - 1);
    EXPECT_EQ(api.getSensorImage(device, &ctx, 1, image.data(), &length), cosret::OK);
    EXPECT_EQ(api.calibrateFP(device, &ctx), cosret::OK);
}

TEST_F(MOCModule, SystemParameters) {
    _AutoModuleSysParam params{};
    ASSERT_EQ(api.readSysPara(device, &ctx, &params), cosret::OK);
    const emu::ModuleIdentity id = module->identity();
    // The version starts at byte 0 of the block and the serial number at byte 6.
    EXPECT_EQ(params.first[0], id.version[0]);
    EXPECT_EQ(params.first[6], id.serialNumber[0]);
    // A block of 37 bytes is refused instead of being copied in part.
    answer(0xA1, 0x00, Bytes(37, 0));
    EXPECT_EQ(api.readSysPara(device, &ctx, &params), cosret::RECEIVE_DATA_INVALID);
}

TEST(MOCModuleGuards, TransportAndArguments) {
    FPAPI_WBFMOCFPModule api(static_cast<BaseAPIEx_WBFKey*>(nullptr));
    _COSAPI_EnrollFPMessage message = fptest::enrollMessage(1, 1);
    unsigned long count = 0;
    EXPECT_EQ(api.enrollFP(nullptr, nullptr, &message), cosret::BASEAPI_INVALID);
    // Transport and message are both missing: the transport is checked first.
    EXPECT_EQ(api.enrollFP(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.getVerifyFPState(nullptr, nullptr, nullptr, nullptr, &count),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.abortFP(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.getFPList(nullptr, nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
    BaseAPIEx_WBFKey transport;
    FPAPI_WBFMOCFPModule ready(&transport);
    // With a transport present the same null message is now reported as a bad argument, before any
    // device is needed.
    EXPECT_EQ(ready.enrollFP(nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    // An enrolment target without a slot is refused like a missing message.
    message.target.type = COSAPI_FPRECORD_EMPTY;
    EXPECT_EQ(ready.enrollFP(nullptr, nullptr, &message), cosret::ARGUMENTBAD);
    EXPECT_EQ(ready.readSysPara(nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
