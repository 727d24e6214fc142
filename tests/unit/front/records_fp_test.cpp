/*
 * Checks who owns what in the fingerprint records and in the enroll, verify and result structures
 * that contain them. A record is initialised, given an index or a private copy of some bytes,
 * possibly copied to another record, and then freed, which returns it to the empty type. The
 * containers are allocated as arrays by a New call and released by a Delete call that is given the
 * same count, while their Free calls reset one element in place. Many tests replace or release
 * data on purpose, so that a wrong release would surface as a crash or under a memory checker.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>

#include "COSAPI/COSAPI_Records.h"

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

// Builds a data record from the given bytes; the caller has to release it. The check inside is an
// EXPECT because the ASSERT macros return without a value and cannot be used in a function that
// returns one.
_COSAPI_FPRecord fpDataRecord(const unsigned char* bytes, unsigned long length) {
    _COSAPI_FPRecord r;
    // Gives the fields known values before the Data call, which replaces whatever the record held.
    COSAPI_InitFPRecord(&r);
    EXPECT_EQ(COSAPI_InitFPRecord_Data(&r, bytes, length), cosret::OK);
    return r;
}

TEST(FPRecord, IndexOnFreshRecordAndFreeLeaveNothingBehind) {
    _COSAPI_FPRecord r;
    ASSERT_EQ(COSAPI_InitFPRecord(&r), cosret::OK);
    ASSERT_EQ(COSAPI_InitFPRecord_Index(&r, 42), cosret::OK);
    EXPECT_EQ(r.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(r.index, 42u);
    EXPECT_EQ(r.length, 0u);
    ASSERT_EQ(COSAPI_FreeFPRecord(&r), cosret::OK);
    EXPECT_EQ(r.type, COSAPI_FPRECORD_EMPTY);
    // Free clears the index too, so 42 does not survive in a record that is now empty.
    EXPECT_EQ(r.index, 0u);
}

TEST(FPRecord, IndexKeepsTheLength) {
    _COSAPI_FPRecord r;
    COSAPI_InitFPRecord(&r);
    // Set by hand to show that the Index call leaves this field alone. The length of 0 seen on a
    // fresh record therefore comes from COSAPI_InitFPRecord.
    r.length = 7;
    ASSERT_EQ(COSAPI_InitFPRecord_Index(&r, 3), cosret::OK);
    EXPECT_EQ(r.length, 7u);
}

TEST(FPRecord, DataIsAnOwnedCopyAndReplacingItFreesTheOld) {
    unsigned char source[5];
    std::memcpy(source, kBytes, sizeof(source));
    _COSAPI_FPRecord r = fpDataRecord(source, sizeof(source));
    // Changes the caller's buffer after the call. The record still reads 1 at offset 0, so it
    // holds a copy and not the caller's pointer.
    source[0] = 0xEE;
    EXPECT_EQ(r.type, COSAPI_FPRECORD_DATA);
    ASSERT_EQ(r.length, 5u);
    EXPECT_EQ(r.data[0], 1);

    // A new value taken from the record's own bytes.
    ASSERT_EQ(COSAPI_InitFPRecord_Data(&r, r.data + 1, 3), cosret::OK);
    ASSERT_EQ(r.length, 3u);
    // Three bytes from offset 1 are 2, 3, 4. They come from the buffer being replaced, so the copy
    // has to be made before that buffer is freed.
    EXPECT_EQ(std::memcmp(r.data, kBytes + 1, 3), 0);
    EXPECT_EQ(COSAPI_FreeFPRecord(&r), cosret::OK);
}

TEST(FPRecord, BufferGivesRoomOfTheLength) {
    _COSAPI_FPRecord r = fpDataRecord(kBytes, sizeof(kBytes));
    // The record already owns five bytes, so this call also has to replace a buffer and not just
    // allocate one.
    ASSERT_EQ(COSAPI_InitFPRecord_Buffer(&r, 64), cosret::OK);
    EXPECT_EQ(r.type, COSAPI_FPRECORD_DATA);
    EXPECT_EQ(r.length, 64u);
    // Writes the whole announced length, so that a buffer shorter than 64 bytes would be caught by
    // a memory checker.
    std::memset(r.data, 0x5A, 64);
    COSAPI_FreeFPRecord(&r);
}

TEST(FPRecord, CopyOfDataIsIndependent) {
    _COSAPI_FPRecord src = fpDataRecord(kBytes, sizeof(kBytes));
    _COSAPI_FPRecord dst = fpDataRecord(kBytes, 2);  // its old buffer must be freed
    ASSERT_EQ(COSAPI_CopyFPRecord(&dst, &src), cosret::OK);
    ASSERT_EQ(dst.type, COSAPI_FPRECORD_DATA);
    ASSERT_EQ(dst.length, 5u);
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(std::memcmp(dst.data, kBytes, 5), 0);
    // The source goes first. Reading dst.data[4] afterwards would touch freed memory if both
    // records shared one buffer.
    COSAPI_FreeFPRecord(&src);
    EXPECT_EQ(dst.data[4], 5);
    COSAPI_FreeFPRecord(&dst);
}

TEST(FPRecord, CopyOfIndexAndCopyOntoItself) {
    _COSAPI_FPRecord src;
    COSAPI_InitFPRecord(&src);
    COSAPI_InitFPRecord_Index(&src, 9);
    // The target starts as a data record, so the copy has to change its type as well as its value.
    _COSAPI_FPRecord dst = fpDataRecord(kBytes, sizeof(kBytes));
    ASSERT_EQ(COSAPI_CopyFPRecord(&dst, &src), cosret::OK);
    EXPECT_EQ(dst.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(dst.index, 9u);

    _COSAPI_FPRecord self = fpDataRecord(kBytes, sizeof(kBytes));
    // Source and target are one record. Releasing the target before reading the source would lose
    // the five bytes.
    ASSERT_EQ(COSAPI_CopyFPRecord(&self, &self), cosret::OK);
    ASSERT_EQ(self.length, 5u);
    EXPECT_EQ(std::memcmp(self.data, kBytes, 5), 0);
    COSAPI_FreeFPRecord(&self);
}

TEST(FPRecord, CopyOfEmptyOrUnknownTypeLeavesOnlyTheType) {
    // None of these values stands for an index or a data record. The copy reports ARGUMENTBAD, yet
    // the target does change: it takes over the type, and its index and length become 0.
    for (int32_t type : {0, 3, -1}) {
        _COSAPI_FPRecord src{};
        src.type = type;
        _COSAPI_FPRecord dst = fpDataRecord(kBytes, sizeof(kBytes));
        EXPECT_EQ(COSAPI_CopyFPRecord(&dst, &src), cosret::ARGUMENTBAD) << type;
        EXPECT_EQ(dst.type, type);
        EXPECT_EQ(dst.index, 0u);
        EXPECT_EQ(dst.length, 0u);
    }
}

TEST(FPRecord, NullArgumentsAreRefused) {
    _COSAPI_FPRecord r;
    COSAPI_InitFPRecord(&r);
    const std::function<COSAPI_RET()> calls[] = {
        [] { return COSAPI_InitFPRecord(nullptr); },
        [] { return COSAPI_InitFPRecord_Index(nullptr, 1); },
        [] { return COSAPI_InitFPRecord_Data(nullptr, kBytes, 1); },
        [&] { return COSAPI_InitFPRecord_Data(&r, nullptr, 1); },
        [] { return COSAPI_InitFPRecord_Buffer(nullptr, 1); },
        [] { return COSAPI_FreeFPRecord(nullptr); },
        [&] { return COSAPI_CopyFPRecord(nullptr, &r); },
        [&] { return COSAPI_CopyFPRecord(&r, nullptr); },
        [] { return COSAPI_NewFPRecord(1, nullptr); },
        [] { return COSAPI_InitEnrollFPMessage(nullptr); },
        [] { return COSAPI_FreeEnrollFPMessage(nullptr); },
        [] { return COSAPI_NewEnrollFPMessage(1, nullptr); },
        [] { return COSAPI_InitVerifyFPMessage(nullptr); },
        [] { return COSAPI_FreeVerifyFPMessage(nullptr); },
        [] { return COSAPI_NewVerifyFPMessage(1, nullptr); },
        [] { return COSAPI_InitVerifyFPResult(nullptr); },
        [] { return COSAPI_FreeVerifyFPResult(nullptr); },
        [] { return COSAPI_NewVerifyFPResult(1, nullptr); },
    };
    // The calls have no names, so the position in the table is printed to tell which one failed.
    for (size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(calls[i](), cosret::ARGUMENTBAD) << "call " << i;
    }
    // Data with a null source and Copy in both directions were given r, and none of them changed
    // its type.
    EXPECT_EQ(r.type, COSAPI_FPRECORD_EMPTY);
    // A null array is accepted even with a count of 3, so Delete must not walk the elements before
    // it has looked at the pointer.
    COSAPI_DeleteFPRecord(nullptr, 3);
    COSAPI_DeleteEnrollFPMessage(nullptr, 3);
    COSAPI_DeleteVerifyFPMessage(nullptr, 3);
    COSAPI_DeleteVerifyFPResult(nullptr, 3);
}

TEST(FPRecordArray, EmptyAndFilledArraysAreReleasedWithWhatTheyOwn) {
    _COSAPI_FPRecord* none = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(0, &none), cosret::OK);
    // An array of no records is still a real pointer, and it is handed back to Delete like any
    // other.
    EXPECT_NE(none, nullptr);
    COSAPI_DeleteFPRecord(none, 0);

    _COSAPI_FPRecord* list = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(3, &list), cosret::OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].type, COSAPI_FPRECORD_EMPTY);
    }
    // Leaves one record with data, one with an index and one empty, so Delete meets the three
    // kinds in a single array.
    COSAPI_InitFPRecord_Data(&list[0], kBytes, sizeof(kBytes));
    COSAPI_InitFPRecord_Index(&list[1], 4);
    COSAPI_DeleteFPRecord(list, 3);
}

TEST(FPRecordArray, CountBeyondAddressSpaceIsOutOfMemory) {
    // Starts as a non-null value so that the check below can tell that New wrote null when the
    // allocation failed.
    _COSAPI_FPRecord* records = reinterpret_cast<_COSAPI_FPRecord*>(1);
    EXPECT_EQ(COSAPI_NewFPRecord(ULONG_MAX, &records), cosret::HOST_MEMORY);
    EXPECT_EQ(records, nullptr);
    _COSAPI_VerifyFPResult* results = reinterpret_cast<_COSAPI_VerifyFPResult*>(1);
    EXPECT_EQ(COSAPI_NewVerifyFPResult(ULONG_MAX, &results), cosret::HOST_MEMORY);
    EXPECT_EQ(results, nullptr);
}

TEST(EnrollFPMessage, NewResetsAndDeleteFreesTheTargets) {
    _COSAPI_EnrollFPMessage* messages = nullptr;
    ASSERT_EQ(COSAPI_NewEnrollFPMessage(2, &messages), cosret::OK);
    EXPECT_EQ(messages[1].target.type, COSAPI_FPRECORD_EMPTY);
    EXPECT_EQ(messages[1].count, 0u);
    EXPECT_EQ(messages[1].firstFlag + messages[1].secondFlag + messages[1].thirdFlag, 0);

    COSAPI_InitFPRecord_Data(&messages[0].target, kBytes, sizeof(kBytes));
    messages[0].count = 16;
    messages[0].thirdFlag = 1;
    // Resets one element in place. The array stays allocated, and Delete goes over this element
    // again later, so Free has to leave it in a state that can be released twice.
    ASSERT_EQ(COSAPI_FreeEnrollFPMessage(&messages[0]), cosret::OK);
    EXPECT_EQ(messages[0].target.type, COSAPI_FPRECORD_EMPTY);
    EXPECT_EQ(messages[0].count, 0u);
    EXPECT_EQ(messages[0].thirdFlag, 0);

    // Delete now meets one message that has already been emptied and one that still owns a buffer.
    COSAPI_InitFPRecord_Data(&messages[1].target, kBytes, sizeof(kBytes));
    COSAPI_DeleteEnrollFPMessage(messages, 2);
}

TEST(VerifyFPMessage, ListModeLeavesTheCallersListAndRangeModeFreesItsStart) {
    // Lives on the stack and belongs to the test. A message in list mode merely points at it.
    _COSAPI_FPRecord list[2];
    COSAPI_InitFPRecord_Index(&list[0], 1);
    COSAPI_InitFPRecord_Index(&list[1], 2);

    _COSAPI_VerifyFPMessage* messages = nullptr;
    ASSERT_EQ(COSAPI_NewVerifyFPMessage(2, &messages), cosret::OK);
    EXPECT_EQ(messages[0].mode, 0u);
    messages[0].mode = COSAPI_VERIFY_LIST;
    messages[0].list = list;
    messages[0].count = 2;
    ASSERT_EQ(COSAPI_FreeVerifyFPMessage(&messages[0]), cosret::OK);
    EXPECT_EQ(messages[0].mode, 0u);
    EXPECT_EQ(messages[0].count, 0u);
    // The message was reset, but the caller's records keep their type and index, so Free did not
    // follow the list pointer to release them.
    EXPECT_EQ(list[1].type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(list[1].index, 2u);

    messages[1].mode = COSAPI_VERIFY_RANGE;
    // In range mode the start record is part of the message and owns its bytes, so Delete has to
    // free them. No one else holds a pointer to that buffer.
    COSAPI_InitFPRecord_Data(&messages[1].start, kBytes, sizeof(kBytes));
    messages[1].count = 10;
    COSAPI_DeleteVerifyFPMessage(messages, 2);
}

TEST(VerifyFPResult, FreeReleasesTheRecordAndClearsTheValue) {
    _COSAPI_VerifyFPResult* results = nullptr;
    ASSERT_EQ(COSAPI_NewVerifyFPResult(2, &results), cosret::OK);
    COSAPI_InitFPRecord_Data(&results[0].record, kBytes, sizeof(kBytes));
    results[0].extraValue = 77;
    ASSERT_EQ(COSAPI_FreeVerifyFPResult(&results[0]), cosret::OK);
    EXPECT_EQ(results[0].record.type, COSAPI_FPRECORD_EMPTY);
    EXPECT_EQ(results[0].extraValue, 0u);
    // The second result is released through Delete alone, whereas the first was emptied by Free
    // beforehand.
    COSAPI_InitFPRecord_Data(&results[1].record, kBytes, sizeof(kBytes));
    COSAPI_DeleteVerifyFPResult(results, 2);
}

}  // namespace
