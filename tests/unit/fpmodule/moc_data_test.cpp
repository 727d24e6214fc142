/*
 * Checks how FPAPI_WBFMOCDataFPModule keeps an identity for each fingerprint slot in the module's
 * data area. Slot n owns the 64 bytes at n * 64: a flag, the slot with its low byte first, the
 * identity length and 60 identity bytes. Reads (0xA6) and writes (0xA5) cover one range from the
 * lowest to the highest slot concerned, and a write first reads that range so that the slots
 * between survive. Callers see a data record instead, which is the slot with its high byte first,
 * followed by the identity; a slot without a valid entry yields a placeholder of 32 bytes 0x33.
 */
#include <gtest/gtest.h>

#include <deque>

#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::Bytes;
using fptest::enrollMessage;
using fptest::indexRecord;
using fptest::rangeMessage;

Bytes recordBytes(const _COSAPI_FPRecord& record) {
    return Bytes(record.data, record.data + record.length);
}

// The caller has to release the result with COSAPI_FreeFPRecord or hand it to keep(). With the
// single byte {0} it serves as a request for output in data form.
_COSAPI_FPRecord mocDataRecord(const Bytes& bytes) {
    _COSAPI_FPRecord record{};
    COSAPI_InitFPRecord_Data(&record, bytes.data(), bytes.size());
    return record;
}

class MOCData : public fptest::MOCTest {
  protected:
    void TearDown() override {
        for (_COSAPI_FPRecord& record : owned) {
            COSAPI_FreeFPRecord(&record);
        }
        fptest::MOCTest::TearDown();
    }
    // Enrols `finger` into `slot` with one touch; the output record in data form.
    Bytes enrolWithData(uint16_t slot, const std::string& finger) {
        _COSAPI_EnrollFPMessage message = enrollMessage(slot, 1);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // has a result.
        EXPECT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
        fingers().touch(finger);
        _COSAPI_FPRecord record = mocDataRecord({0});
        EXPECT_EQ(api.getEnrollFPState(device, &ctx, nullptr, &record), cosret::OK);
        const Bytes bytes = recordBytes(record);
        COSAPI_FreeFPRecord(&record);
        return bytes;
    }
    // Copies the struct but not the bytes behind it, so the caller may go on reading its own copy
    // but must not free it. TearDown releases the data even when an assertion ends the test early.
    _COSAPI_FPRecord& keep(_COSAPI_FPRecord record) {
        owned.push_back(record);
        return owned.back();
    }

    FPAPI_WBFMOCDataFPModule api{&transport};
    std::deque<_COSAPI_FPRecord> owned;  // stays where it is as it grows
};

TEST_F(MOCData, EnrolmentStoresItsIdentityBesideTheSlot) {
    // The read comes from the write path: the 64 bytes of the slot are fetched, patched and sent
    // back.
    watch(0xA6);
    watch(0xA5);
    const Bytes record = enrolWithData(5, "A");
    EXPECT_EQ(sent(0xA6), (std::vector<Bytes>{{0x01, 0x40, 0x00, 0x40}}));
    const std::vector<Bytes> writes = sent(0xA5);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 4u + 64u);
    // Offset 0x0140 = 5 * 64 and length 0x0040, then the record header: flag 0, slot 5 as 05 00,
    // identity length 0x20 = 32.
    EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 8),
              (Bytes{0x01, 0x40, 0x00, 0x40, 0x00, 0x05, 0x00, 0x20}));
    // The identity field has 60 bytes; the 28 that a 32-byte identity leaves over are zero.
    EXPECT_EQ(Bytes(writes[0].begin() + 8 + 32, writes[0].end()), Bytes(28, 0));
    ASSERT_EQ(record.size(), 2u + 32u);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 2), (Bytes{0x00, 0x05}));
    // The caller gets the same identity that went to the module, so a later read of the slot
    // matches this record.
    EXPECT_EQ(Bytes(record.begin() + 2, record.end()),
              Bytes(writes[0].begin() + 8, writes[0].begin() + 40));
}

TEST_F(MOCData, EveryEnrolmentGetsItsOwnIdentity) {
    const Bytes first = enrolWithData(5, "A");
    const Bytes second = enrolWithData(5, "A");
    // Slot and finger are the same both times, so the difference can come from the identity alone.
    EXPECT_NE(first, second);
    // A written identity must differ from the placeholder, or the slot would look as if it had
    // none.
    EXPECT_NE(Bytes(first.begin() + 2, first.end()), Bytes(32, 0x33));
}

TEST_F(MOCData, ModuleWithoutADataAreaGivesPlaceholders) {
    fingers().setDataArea(false);
    watch(0xA5);
    const Bytes record = enrolWithData(2, "A");
    Bytes placeholder{0x00, 0x02};
    placeholder.insert(placeholder.end(), 32, 0x33);
    EXPECT_EQ(record, placeholder);
    // The enrolment still succeeds, and no write is attempted.
    EXPECT_TRUE(sent(0xA5).empty());
    fingers().store(7, "B");
    // The form of the first record decides for the whole list, which is why the second one can
    // stay empty.
    _COSAPI_FPRecord records[2] = {mocDataRecord({0}), {}};
    unsigned long count = 2;
    ASSERT_EQ(api.getFPList(device, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    keep(records[0]);
    keep(records[1]);
    EXPECT_EQ(recordBytes(records[0]), record);
    EXPECT_EQ(recordBytes(records[1])[1], 0x07);
}

TEST_F(MOCData, ListInDataFormReadsTheRangeOnce) {
    const Bytes three = enrolWithData(3, "A");
    const Bytes nine = enrolWithData(9, "B");
    watch(0xA6);
    _COSAPI_FPRecord records[4] = {mocDataRecord({0}), {}, {}, {}};
    unsigned long count = 4;
    ASSERT_EQ(api.getFPList(device, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    keep(records[0]);
    keep(records[1]);
    // One read spans slots 3 to 9: offset 3 * 64 = 192 = 0x00C0, length 7 * 64 = 448 = 0x01C0.
    EXPECT_EQ(sent(0xA6), (std::vector<Bytes>{{0x00, 0xC0, 0x01, 0xC0}}));
    EXPECT_EQ(recordBytes(records[0]), three);
    EXPECT_EQ(recordBytes(records[1]), nine);

    _COSAPI_FPRecord indexForm[4] = {};
    // The count is capacity on the way in and number of records on the way out, so it has to be
    // set again.
    count = 4;
    ASSERT_EQ(api.getFPList(device, &ctx, indexForm, &count), cosret::OK);
    EXPECT_EQ(indexForm[1].type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(indexForm[1].index, 9u);
    // Still the one read from before: index form needs no identities and leaves the data area
    // alone.
    EXPECT_EQ(sent(0xA6).size(), 1u);
}

TEST_F(MOCData, WritesPatchTheRangeBetweenTheirSlots) {
    std::vector<_UUIDRecord> records(2);
    records[0].slot = 9;
    records[0].uuidLength = 1;
    records[0].uuid[0] = 0x99;
    records[1].slot = 3;
    records[1].uuidLength = 1;
    records[1].uuid[0] = 0x33;
    std::vector<_UUIDRecord> between(1);
    between[0].slot = 5;
    between[0].uuidLength = 2;
    // Written before watch() starts, so that the list of writes below holds just the one under
    // test. Slot 5 lies between the two slots written next and has to come through unchanged.
    ASSERT_EQ(api.writeUUIDRecords(device, &ctx, between), cosret::OK);
    watch(0xA5);
    ASSERT_EQ(api.writeUUIDRecords(device, &ctx, records), cosret::OK);
    // The call sorts the caller's vector by slot; code that keeps positions into it must look them
    // up again.
    EXPECT_EQ(records[0].slot, 3u);
    const std::vector<Bytes> writes = sent(0xA5);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 4), (Bytes{0x00, 0xC0, 0x01, 0xC0}));

    std::vector<uint64_t> slots{9, 5, 4, 3};
    std::vector<_UUIDRecord> read;
    ASSERT_EQ(api.readUUIDRecords(device, &ctx, slots, read), cosret::OK);
    // Sorted in place as well, and read[i] belongs to slots[i] in the new order.
    EXPECT_EQ(slots, (std::vector<uint64_t>{3, 4, 5, 9}));
    EXPECT_EQ(read[0].uuid[0], 0x33);
    // Slot 5 kept its entry although the write covered its bytes, because they were read first and
    // sent back as they were.
    EXPECT_EQ(read[2].uuidLength, 2u);
    EXPECT_EQ(read[3].uuid[0], 0x99);
    // Slot 4 was never written: its placeholder.
    EXPECT_EQ(read[1].slot, 4u);
    EXPECT_EQ(read[1].uuidLength, 32u);
    EXPECT_EQ(read[1].uuid[0], 0x33);
}

TEST_F(MOCData, RecordWithAnotherSlotReadsAsPlaceholder) {
    // The rest of the record is 0xAB, flag and length included, to show which fields the
    // placeholder replaces.
    Bytes stored(64, 0xAB);
    stored[1] = 0x08;  // slot 8 stored where slot 7 belongs
    stored[2] = 0x00;
    answer(0xA6, 0x00, stored);
    std::vector<uint64_t> slots{7};
    std::vector<_UUIDRecord> read;
    ASSERT_EQ(api.readUUIDRecords(device, &ctx, slots, read), cosret::OK);
    EXPECT_EQ(read[0].flag, 0);
    EXPECT_EQ(read[0].slot, 7u);
    EXPECT_EQ(read[0].uuidLength, 32u);
    EXPECT_EQ(Bytes(read[0].uuid, read[0].uuid + 32), Bytes(32, 0x33));
    // The placeholder fills 32 of the 60 bytes; the other 28 keep what was read, so uuidLength
    // must be respected.
    EXPECT_EQ(Bytes(read[0].uuid + 32, read[0].uuid + 60), Bytes(28, 0xAB));

    // One byte short of the single 64-byte record that was asked for.
    answer(0xA6, 0x00, Bytes(63, 0));
    EXPECT_EQ(api.readUUIDRecords(device, &ctx, slots, read), cosret::IN_DATA_INVALID);
}

// Offsets and lengths travel in 16-bit fields: a range that does not fit is refused.
TEST_F(MOCData, DataAreaRangesBeyondTheirFieldsAreRefused) {
    watch(0xA6);
    std::vector<_UUIDRecord> read;
    // 1024 * 64 = 65536 is one too many for the offset. Slots 0 to 1023 have offset 0, but their
    // length is 1024 * 64 = 65536 too. 70000 does not fit a 16-bit slot either, and an empty list
    // has no range at all.
    const std::vector<std::vector<uint64_t>> ranges = {{1024}, {0, 1023}, {70000}, {}};
    for (std::vector<uint64_t> slots : ranges) {
        EXPECT_EQ(api.readUUIDRecords(device, &ctx, slots, read), cosret::ARGUMENTBAD);
    }
    std::vector<_UUIDRecord> records(1);
    records[0].slot = 1024;
    EXPECT_EQ(api.writeUUIDRecords(device, &ctx, records), cosret::ARGUMENTBAD);
    // The refused write counts here too, since it would have begun with a read.
    EXPECT_TRUE(sent(0xA6).empty());
}

TEST_F(MOCData, MatchInDataForm) {
    const Bytes identity = enrolWithData(7, "A");
    watch(0x32);
    _COSAPI_VerifyFPMessage range{};
    range.mode = COSAPI_VERIFY_RANGE;
    // The start of a range may be a data record; its slot number is taken and the identity is not
    // sent.
    COSAPI_InitFPRecord_Data(&range.start, identity.data(), identity.size());
    range.count = 4;
    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    // The request has gone out by now, so the start record is no longer needed.
    COSAPI_FreeFPRecord(&range.start);
    EXPECT_EQ(sent(0x32), (std::vector<Bytes>{{0x00, 0x07, 0x00, 0x04}}));
    fingers().touch("A");
    _COSAPI_VerifyFPResult result{};
    result.record = mocDataRecord({0});
    unsigned long count = 0;
    ASSERT_EQ(api.getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::OK);
    keep(result.record);
    // The module reports a slot; the identity is added from the data area and equals the one given
    // at enrolment.
    EXPECT_EQ(recordBytes(result.record), identity);
    EXPECT_EQ(result.extraValue, emu::FingerprintFamily::kMatchScore);
    EXPECT_EQ(count, 1u);
}

TEST_F(MOCData, CompareBySlotAndIdentity) {
    const Bytes seven = enrolWithData(7, "A");
    const Bytes eight = enrolWithData(8, "A");
    _COSAPI_FPRecord index7 = indexRecord(7);
    // These references stay valid through the later keep() calls because a deque does not move its
    // elements on push_back.
    _COSAPI_FPRecord& data7 = keep(mocDataRecord(seven));
    _COSAPI_FPRecord& data8 = keep(mocDataRecord(eight));
    _COSAPI_FPRecord& shortData = keep(mocDataRecord(Bytes(seven.begin(), seven.end() - 1)));
    // An index record carries no identity, so the slot decides.
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &index7, &data7), cosret::OK);
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &data7, &data7), cosret::OK);
    // The same finger in two slots still counts as two different records here.
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &data7, &data8), cosret::IN_DATA_INVALID);
    // Same slot, but the identity is one byte shorter: 31 against 32.
    EXPECT_EQ(api.isFPRecordsEqual(device, &ctx, &data7, &shortData), cosret::IN_DATA_INVALID);
    // The comparison is made on the host; the module's compare command 0xA3 is not used.
    EXPECT_EQ(module->commandCount(0xA3), 0u);

    // Deleting by data record also goes by the slot in its first two bytes.
    EXPECT_EQ(api.deleteFP(device, &ctx, &data8, 1), cosret::OK);
    EXPECT_EQ(fingers().slots().count(8), 0u);
    EXPECT_EQ(fingers().slots().count(7), 1u);
}

TEST(MOCDataRecords, Conversions) {
    _UUIDRecord out;
    _COSAPI_FPRecord tooShort = mocDataRecord({0x00});
    EXPECT_EQ(FPAPI_WBFMOCDataFPModule::fpRecord2UUID(&tooShort, &out), cosret::ARGUMENTBAD);
    // The limit is 62 bytes, two for the slot and 60 for the identity, so 63 is the first length
    // refused. At the lower end, one byte cannot hold a slot.
    _COSAPI_FPRecord tooLong = mocDataRecord(Bytes(63, 1));
    EXPECT_EQ(FPAPI_WBFMOCDataFPModule::fpRecord2UUID(&tooLong, &out), cosret::ARGUMENTBAD);
    _COSAPI_FPRecord fits = mocDataRecord({0x01, 0x02, 0xAA, 0xBB});
    ASSERT_EQ(FPAPI_WBFMOCDataFPModule::fpRecord2UUID(&fits, &out), cosret::OK);
    EXPECT_EQ(out.slot, 0x0102);
    EXPECT_EQ(out.uuidLength, 2);
    unsigned char bytes[64];
    out.toBytes(bytes);
    // The slot changes byte order: 01 02 in the caller's record becomes 02 01 after the flag,
    // followed by the length 02 and the identity.
    EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0x00, 0x02, 0x01, 0x02, 0xAA, 0xBB}));
    _COSAPI_FPRecord index = fptest::indexRecord(3);
    EXPECT_EQ(FPAPI_WBFMOCDataFPModule::fpRecord2UUID(&index, &out), cosret::ARGUMENTBAD);
    for (_COSAPI_FPRecord* record : {&tooShort, &tooLong, &fits}) {
        COSAPI_FreeFPRecord(record);
    }
}

}  // namespace
