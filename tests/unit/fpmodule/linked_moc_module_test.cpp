// What the match-on-chip families on serial, HID and mass-storage links share.
#include <algorithm>

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"

namespace {

using fptest::enrollMessage;
using fptest::indexRecord;
using fptest::rangeMessage;
using linkedtest::Bytes;

// Runs each test below once for every family in MocFamilies. The base class depends on Family, so
// inherited members need this-> to be found.
template <class Family>
class LinkedMOCTest : public linkedtest::LinkedModuleTest<Family> {
  protected:
    // Polls the enrolment once after each touch of `finger`.
    std::vector<COSAPI_RET> enrollTouches(const std::string& finger, unsigned touches,
                                          _COSAPI_FPRecord* record) {
        std::vector<COSAPI_RET> states;
        for (unsigned i = 0; i < touches; ++i) {
            this->fingers().touch(finger);
            // The finger is gone before the poll, so the outcome of the touch has to last until
            // getEnrollFPState asks for it.
            this->fingers().lift();
            states.push_back(
                this->api().getEnrollFPState(this->device(), &this->ctx, nullptr, record));
        }
        return states;
    }
    std::vector<uint64_t> listed() {
        // Goes in as the room in `records` and comes back as the number filled in. The table has
        // 32 bytes with one bit per slot, so 256 records are enough.
        unsigned long count = 256;
        std::vector<_COSAPI_FPRecord> records(count);
        // EXPECT rather than ASSERT, because a fatal assertion does not compile in a function that
        // returns a value.
        EXPECT_EQ(this->api().getFPList(this->device(), &this->ctx, records.data(), &count),
                  cosret::OK);
        std::vector<uint64_t> slots;
        for (unsigned long i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].type, COSAPI_FPRECORD_INDEX);
            slots.push_back(records[i].index);
        }
        return slots;
    }
};

using MocFamilies =
    ::testing::Types<linkedtest::SerialFamily, linkedtest::HidFamily, linkedtest::CorbyFamily>;
TYPED_TEST_SUITE(LinkedMOCTest, MocFamilies);

TYPED_TEST(LinkedMOCTest, EnrolsAFingerByTouchesIntoItsSlot) {
    const _COSAPI_EnrollFPMessage message = enrollMessage(12, 3);
    ASSERT_EQ(this->api().enrollFP(this->device(), &this->ctx, &message), cosret::OK);
    // Slot 12 travels as two bytes, high byte first (0x00 0x0C), followed by the three touches
    // asked for.
    EXPECT_EQ(this->bodies.back(), Bytes({0x31, 0x00, 0x0C, 0x03, 0x00, 0x00}));
    _COSAPI_FPRecord record = indexRecord(0);
    // A poll with no finger down uses up none of the three touches, which are all still needed
    // below.
    EXPECT_EQ(this->api().getEnrollFPState(this->device(), &this->ctx, nullptr, &record),
              cosret::DEV_WAITING);
    EXPECT_EQ(this->enrollTouches("thumb", 3, &record),
              (std::vector<COSAPI_RET>{cosret::DEV_FP_GOOD_FINGER, cosret::DEV_FP_GOOD_FINGER,
                                       cosret::OK}));
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 12u);
    EXPECT_EQ(this->fingers().slots(), (std::map<uint16_t, std::string>{{12, "thumb"}}));
}

TYPED_TEST(LinkedMOCTest, AnEnrolmentTheModuleRefusesReportsItsStatus) {
    // The module has no slot 300.
    const _COSAPI_EnrollFPMessage message = enrollMessage(300, 3);
    EXPECT_EQ(this->api().enrollFP(this->device(), &this->ctx, &message),
              cosret::DEV_FP_COMMON_ERROR);
    // The refused start leaves no enrolment open, so polling is an error here and not DEV_WAITING.
    EXPECT_EQ(this->api().getEnrollFPState(this->device(), &this->ctx, nullptr, nullptr),
              cosret::DEV_STATE_INVALID);
}

TYPED_TEST(LinkedMOCTest, MatchesATouchAgainstARangeOrAList) {
    this->fingers().store(3, "index");
    this->fingers().store(4, "thumb");
    // Slot 9 holds no finger, and slot 3 is in the range but not in the list. Either way of asking
    // must end at the thumb in slot 4.
    _COSAPI_FPRecord list[2] = {indexRecord(4), indexRecord(9)};
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    byList.list = list;
    byList.count = 2;
    const _COSAPI_VerifyFPMessage byRange = rangeMessage(0, 10);
    const _COSAPI_VerifyFPMessage* const messages[] = {&byRange, &byList};
    for (const _COSAPI_VerifyFPMessage* message : messages) {
        SCOPED_TRACE(message->mode);
        ASSERT_EQ(this->api().verifyFP(this->device(), &this->ctx, message), cosret::OK);
        // Cleared for each pass, so the list match cannot pass on what the range match left
        // behind.
        _COSAPI_VerifyFPResult result{};
        unsigned long count = 0;
        EXPECT_EQ(
            this->api().getVerifyFPState(this->device(), &this->ctx, nullptr, &result, &count),
            cosret::DEV_WAITING);
        this->fingers().touch("thumb");
        ASSERT_EQ(
            this->api().getVerifyFPState(this->device(), &this->ctx, nullptr, &result, &count),
            cosret::OK);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(result.record.type, COSAPI_FPRECORD_INDEX);
        EXPECT_EQ(result.record.index, 4u);
        EXPECT_EQ(result.extraValue, emu::FingerprintFamily::kMatchScore);
        // Without this the thumb would still be down when the second pass expects its first poll
        // to wait.
        this->fingers().lift();
    }
    EXPECT_EQ(this->bodies[0], Bytes({0x32, 0x00, 0x00, 0x00, 0x0A}));
    // Each pass sends three bodies, the start and two polls, so the second start is at index 3.
    // Its slots, 4 and 9, take one byte each.
    EXPECT_EQ(this->bodies[3], Bytes({0x33, 0x04, 0x09}));
}

TYPED_TEST(LinkedMOCTest, AnUnknownFingerDoesNotMatch) {
    this->fingers().store(3, "index");
    const _COSAPI_VerifyFPMessage message = rangeMessage(0, 10);
    ASSERT_EQ(this->api().verifyFP(this->device(), &this->ctx, &message), cosret::OK);
    this->fingers().touch("little");
    unsigned long count = 0;
    // A finger that matches no slot ends the match with an error, not with success and a count of
    // zero.
    EXPECT_EQ(this->api().getVerifyFPState(this->device(), &this->ctx, nullptr, nullptr, &count),
              cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(count, 0u);
}

TYPED_TEST(LinkedMOCTest, AShortMatchAnswerIsRefused) {
    // Status 0 and only three bytes more: the status reports success, so it is the length that
    // gets the reply refused.
    this->answer(0xF1, {0x00, 0x00, 0x07, 0x00});
    unsigned long count = 0;
    EXPECT_EQ(this->api().getVerifyFPState(this->device(), &this->ctx, nullptr, nullptr, &count),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(count, 0u);
}

TYPED_TEST(LinkedMOCTest, ListsTheSlotsInAscendingOrder) {
    // Stored out of order, so the ascending result must come from the table and not from the order
    // of storing.
    for (uint16_t slot : {200, 7, 2, 255}) {
        this->fingers().store(slot, "f" + std::to_string(slot));
    }
    unsigned long count = 0;
    ASSERT_EQ(this->api().getFPList(this->device(), &this->ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(this->listed(), (std::vector<uint64_t>{2, 7, 200, 255}));
    std::vector<_COSAPI_FPRecord> few(3);
    count = 3;
    // Room for three records but four fingers: the call fails, yet count is raised to 4 so that a
    // caller can size the array and ask again.
    EXPECT_EQ(this->api().getFPList(this->device(), &this->ctx, few.data(), &count), 0xFFFFFFFF);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(this->api().getFPList(this->device(), &this->ctx, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    // One request each for the count, the full list and the short array. The call with a null
    // count is turned down before anything is sent.
    EXPECT_EQ(this->commands(), Bytes({0x1F, 0x1F, 0x1F}));
}

// A module whose own range ends near slot 100 still sends the whole table the host reads.
TYPED_TEST(LinkedMOCTest, AModuleOfFewerSlotsListsItsFingers) {
    emu::LinkedFingerModule small;
    ASSERT_EQ(small.module().identity().slotIndexEnd, 100);
    ASSERT_TRUE(small.fingers().store(3, "A"));
    ASSERT_TRUE(small.fingers().store(99, "B"));
    // Requests now go to `small`, so the fingers listed are its own. The lambda holds a reference,
    // so `small` must outlive the requests.
    this->handler = [&small](const Bytes& body) { return small.answer(body); };
    unsigned long count = 0;
    ASSERT_EQ(this->api().getFPList(this->device(), &this->ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(this->listed(), (std::vector<uint64_t>{3, 99}));
}

TYPED_TEST(LinkedMOCTest, OnlyTheFirst32TableBytesCount) {
    // Each reply: status 0, then the table.
    struct TableCase {
        Bytes reply;
        COSAPI_RET ret;
        std::vector<uint64_t> slots;
    };
    // One status byte and 31 table bytes, one short of the 32 needed, so the reply is refused.
    Bytes cut(32, 0xFF);
    cut[0] = 0x00;
    // One status byte and 40 table bytes. Bit b of table byte n stands for slot 8n + b, lowest bit
    // first: wide[2] is table byte 1, and its bit 0 is slot 8. The bytes from index 33 on would
    // add slots 256 to 319 if they were read.
    Bytes wide(41, 0x00);
    wide[2] = 0x01;
    std::fill(wide.begin() + 33, wide.end(), 0xFF);
    // Exactly 33 bytes. last[32] is table byte 31 and 0x80 is its bit 7: 8 * 31 + 7 = 255, the
    // highest slot.
    Bytes last(33, 0x00);
    last[32] = 0x80;
    const TableCase cases[] = {{cut, cosret::RECEIVE_DATA_INVALID, {}},
                               {wide, cosret::OK, {8}},
                               {last, cosret::OK, {255}}};
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.reply.size());
        this->answer(0x1F, c.reply);
        // Enough for the one slot expected, but too little for the 64 surplus slots of the wide
        // reply.
        unsigned long count = 8;
        std::vector<_COSAPI_FPRecord> records(count);
        ASSERT_EQ(this->api().getFPList(this->device(), &this->ctx, records.data(), &count), c.ret);
        if (c.ret == cosret::OK) {
            ASSERT_EQ(count, c.slots.size());
            for (size_t i = 0; i < c.slots.size(); ++i) {
                EXPECT_EQ(records[i].index, c.slots[i]);
            }
        }
    }
}

TYPED_TEST(LinkedMOCTest, DeletesListedSlotsOrAll) {
    for (uint16_t slot : {2, 7, 64}) {
        this->fingers().store(slot, "f" + std::to_string(slot));
    }
    const _COSAPI_FPRecord doomed[2] = {indexRecord(7), indexRecord(2)};
    // One 0x0C command goes out per record, in the order of the list, so slot 7 comes before slot
    // 2.
    ASSERT_EQ(this->api().deleteFP(this->device(), &this->ctx, doomed, 2), cosret::OK);
    EXPECT_EQ(this->listed(), (std::vector<uint64_t>{64}));
    EXPECT_EQ(this->bodies[0], Bytes({0x0C, 0x00, 0x07, 0x00, 0x01}));
    // A null list means every finger: a single 0x0D goes out, and the count of 5 plays no part.
    ASSERT_EQ(this->api().deleteFP(this->device(), &this->ctx, nullptr, 5), cosret::OK);
    EXPECT_TRUE(this->listed().empty());
    EXPECT_EQ(this->commands(), Bytes({0x0C, 0x0C, 0x1F, 0x0D, 0x1F}));
}

TYPED_TEST(LinkedMOCTest, ASlotBeyondItsFieldIsRefusedBeforeAnythingIsSent) {
    // Cut to 16 bits, 0x10000 would become slot 0 and a wrong slot would be enrolled. In the same
    // way 0x10003 below would become 3 and 0x10002 would become 2.
    const _COSAPI_EnrollFPMessage enrol = enrollMessage(0x10000, 3);
    EXPECT_EQ(this->api().enrollFP(this->device(), &this->ctx, &enrol), cosret::ARGUMENTBAD);
    const _COSAPI_VerifyFPMessage range = rangeMessage(0x10003, 2);
    EXPECT_EQ(this->api().verifyFP(this->device(), &this->ctx, &range), cosret::ARGUMENTBAD);
    // 0x33 carries one byte per slot.
    _COSAPI_FPRecord list[2] = {indexRecord(4), indexRecord(0x104)};
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    byList.list = list;
    byList.count = 2;
    EXPECT_EQ(this->api().verifyFP(this->device(), &this->ctx, &byList), cosret::ARGUMENTBAD);
    const _COSAPI_FPRecord doomed = indexRecord(0x10002);
    EXPECT_EQ(this->api().deleteFP(this->device(), &this->ctx, &doomed, 1), cosret::ARGUMENTBAD);
    EXPECT_TRUE(this->bodies.empty());
}

TYPED_TEST(LinkedMOCTest, TheBiosListAndTheRecordCompareKeepTheirDefaults) {
    unsigned long count = 0;
    EXPECT_EQ(this->api().getFPListBios(this->device(), &this->ctx, nullptr, &count),
              cosret::NOT_SUPPORTED);
    const _COSAPI_FPRecord a = indexRecord(9);
    const _COSAPI_FPRecord b = indexRecord(10);
    EXPECT_EQ(this->api().isFPRecordsEqual(this->device(), &this->ctx, &a, &b),
              FPAPI::isFPRecordsIdentical(&a, &b));
    EXPECT_EQ(this->api().isFPRecordsEqual(this->device(), &this->ctx, &a, &a), cosret::OK);
    EXPECT_TRUE(this->bodies.empty());
}

TYPED_TEST(LinkedMOCTest, ReadsTheSystemParametersInReplyOrder) {
    // The module is asked directly for its reply, so the expected values need no constants. Byte 0
    // is the status, then come 16 bytes for `first` and 16 for `second`.
    const Bytes answer = *this->module.answer({0xA1});
    ASSERT_GE(answer.size(), 1u + 38u);
    _AutoModuleSysParam param{};
    ASSERT_EQ(this->family.api.readSysPara(this->device(), &this->ctx, &param), cosret::OK);
    EXPECT_EQ(Bytes(param.first, param.first + 16), Bytes(answer.begin() + 1, answer.begin() + 17));
    EXPECT_EQ(Bytes(param.second, param.second + 16),
              Bytes(answer.begin() + 17, answer.begin() + 33));
    EXPECT_EQ(this->family.api.readSysPara(this->device(), &this->ctx, nullptr),
              cosret::ARGUMENTBAD);
    // 38 bytes including the status leave 37 of parameters, one too few.
    this->answer(0xA1, Bytes(38, 0x00));
    EXPECT_EQ(this->family.api.readSysPara(this->device(), &this->ctx, &param),
              cosret::RECEIVE_DATA_INVALID);
}

// The mass-storage module reads replies of at most 1,000 bytes outside the block
// upload, too few for the emulated module's whole images.
template <class Family>
class LinkedImageTest : public LinkedMOCTest<Family> {};
using WholeImageFamilies = ::testing::Types<linkedtest::SerialFamily, linkedtest::HidFamily>;
TYPED_TEST_SUITE(LinkedImageTest, WholeImageFamilies);

TYPED_TEST(LinkedImageTest, ReadsTheSensorImageOfTheFingerThere) {
    // The finger stays down throughout, so the direct request and the API calls see the same
    // image.
    this->fingers().touch("thumb");
    unsigned long length = 0;
    ASSERT_EQ(this->api().getSensorImage(this->device(), &this->ctx, 1, nullptr, &length),
              cosret::OK);
    const Bytes expected = *this->module.answer({0x44});
    ASSERT_EQ(length, expected.size() - 1);
    // One byte too small on purpose. The call fails and leaves length at the caller's value,
    // unlike getFPList, which raises its count to the number needed.
    std::vector<unsigned char> image(length - 1);
    length = image.size();
    EXPECT_EQ(this->api().getSensorImage(this->device(), &this->ctx, 1, image.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, image.size());
    image.resize(expected.size() - 1);
    length = image.size();
    ASSERT_EQ(this->api().getSensorImage(this->device(), &this->ctx, 1, image.data(), &length),
              cosret::OK);
    EXPECT_EQ(image, Bytes(expected.begin() + 1, expected.end()));
    EXPECT_EQ(this->api().getSensorImage(this->device(), &this->ctx, 5, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(this->api().getSensorImage(this->device(), &this->ctx, 1, nullptr, nullptr),
              cosret::ARGUMENTBAD);
}

}  // namespace
