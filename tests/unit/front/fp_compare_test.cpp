/*
 * Checks how FPAPI compares fingerprint records and how findDiff lists the records of one array
 * that are missing from another. Index records come from a small helper, while DataRecord owns
 * records that carry bytes. The comparison is tested first, through both the static function and
 * the overridable one, and then findDiff with different capacities, empty lists and data records
 * that must be copied.
 */
#include <gtest/gtest.h>

#include "COSAPI/api/FPAPI.h"

namespace {

// The general initialiser runs first so that the other fields are defined before the index is set.
_COSAPI_FPRecord compareIndexRecord(unsigned long index) {
    _COSAPI_FPRecord r;
    COSAPI_InitFPRecord(&r);
    COSAPI_InitFPRecord_Index(&r, index);
    return r;
}

// Owns the data of type-2 records for the length of a test.
struct DataRecord {
    // The destructor frees this record's data, so copies of r must not be freed as well.
    _COSAPI_FPRecord r;
    DataRecord(const char* bytes, unsigned long length) {
        COSAPI_InitFPRecord(&r);
        COSAPI_InitFPRecord_Data(&r, bytes, length);
    }
    ~DataRecord() { COSAPI_FreeFPRecord(&r); }
};

TEST(FPRecordCompare, TableOfPairs) {
    // Equal bytes in two separate records test comparison by content. The pair "abc" and "ab"
    // shares its first two bytes, so the lengths have to be compared too.
    DataRecord abc("abc", 3), abc2("abc", 3), abd("abd", 3), ab("ab", 2);
    _COSAPI_FPRecord empty{}, odd{};
    odd.type = 5;
    const _COSAPI_FPRecord three = compareIndexRecord(3), otherThree = compareIndexRecord(3),
                           four = compareIndexRecord(4);
    // Three outcomes are told apart: equal, same kind but different, and not comparable. Mixed
    // kinds, empty records and the type 5 fall in the last group, even when a record is compared
    // with itself.
    struct Case {
        const _COSAPI_FPRecord* a;
        const _COSAPI_FPRecord* b;
        COSAPI_RET expected;
    } cases[] = {
        {&three, &otherThree, cosret::OK},
        {&three, &four, cosret::DEV_FP_COMMON_ERROR},
        {&three, &abc.r, cosret::ARGUMENTBAD},
        {&empty, &empty, cosret::ARGUMENTBAD},
        {&odd, &odd, cosret::ARGUMENTBAD},
        {&abc.r, &abc2.r, cosret::OK},
        {&abc.r, &abd.r, cosret::DEV_FP_COMMON_ERROR},
        {&abc.r, &ab.r, cosret::DEV_FP_COMMON_ERROR},
        {nullptr, &three, cosret::ARGUMENTBAD},
        {&three, nullptr, cosret::ARGUMENTBAD},
    };
    FPAPI family;
    for (const Case& c : cases) {
        EXPECT_EQ(FPAPI::isFPRecordsIdentical(c.a, c.b), c.expected);
        // The default comparison of a family needs no device.
        EXPECT_EQ(family.isFPRecordsEqual(nullptr, nullptr, c.a, c.b), c.expected);
    }
}

class FindDiff : public ::testing::Test {
  protected:
    // With 1, 2, 3 against 2, the difference is 1 and 3, so the full count is 2.
    _COSAPI_FPRecord a[3] = {compareIndexRecord(1), compareIndexRecord(2), compareIndexRecord(3)};
    _COSAPI_FPRecord b[1] = {compareIndexRecord(2)};
    // Starts zeroed, so a slot that was not written still reads as an empty record.
    _COSAPI_FPRecord out[3] = {};
};

TEST_F(FindDiff, CapacityTooSmallCopiesWhatFitsAndCountsAll) {
    // The count works both ways: it goes in as the capacity of the output and comes back as the
    // number of differences, even if fewer were copied. Here 1 goes in and 2 comes out.
    unsigned long count = 1;
    EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0].type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(out[0].index, 1u);
    EXPECT_EQ(out[1].type, COSAPI_FPRECORD_EMPTY);
}

TEST_F(FindDiff, EnoughCapacityCopiesAll) {
    unsigned long count = 2;
    EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0].index, 1u);
    EXPECT_EQ(out[1].index, 3u);
}

TEST_F(FindDiff, NullOutputOnlyCounts) {
    // With no output array the capacity does not matter, so a caller can ask for the count first
    // and allocate afterwards.
    unsigned long count = 0;
    EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
}

TEST_F(FindDiff, EmptyListsAndBadArguments) {
    // A start value other than zero shows that the count is really written when the first list is
    // empty.
    unsigned long count = 9;
    EXPECT_EQ(FPAPI::findDiff(a, 0, b, 1, out, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
    count = 3;
    // A null second list is accepted with length 0, and then all three records count as different.
    // With length 1 it is refused below, while a null first list is refused even with length 0.
    EXPECT_EQ(FPAPI::findDiff(a, 3, nullptr, 0, out, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(FPAPI::findDiff(nullptr, 0, b, 1, out, &count), cosret::ARGUMENTBAD);
    EXPECT_EQ(FPAPI::findDiff(a, 3, nullptr, 1, out, &count), cosret::ARGUMENTBAD);
}

TEST(FindDiffData, DataRecordsAreDeepCopied) {
    DataRecord x("xx", 2), y("yyy", 3);
    // These arrays are not freed here, because x and y still own the data.
    _COSAPI_FPRecord a[2] = {x.r, y.r};
    _COSAPI_FPRecord b[1] = {x.r};
    _COSAPI_FPRecord* out = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(2, &out), cosret::OK);
    unsigned long count = 2;
    EXPECT_EQ(FPAPI::findDiff(a, 2, b, 1, out, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(out[0].type, COSAPI_FPRECORD_DATA);
    // A different address with equal content proves that the output has its own copy, which stays
    // valid when y is freed.
    EXPECT_NE(out[0].data, y.r.data);
    EXPECT_EQ(FPAPI::isFPRecordsIdentical(&out[0], &y.r), cosret::OK);
    // The length is the 2 that was allocated, not the 1 that was filled.
    COSAPI_DeleteFPRecord(out, 2);
}

}  // namespace
