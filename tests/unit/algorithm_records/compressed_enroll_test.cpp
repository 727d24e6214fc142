/*
 * Checks the byte record of an enrol feature: a 40-byte head followed by the records of the views
 * that have enough valid points. Helpers build three small views, write them whole or in steps,
 * and read them back from a tight copy. The minimum point count in the option decides which views
 * are stored, so the tests vary it to keep all, some or none. Bad heads, cut records and values
 * outside the format must be refused, with the view slots cleared after a failed read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;
using Bytes = std::vector<unsigned char>;

// All other options stay zero, so only the point threshold differs between the tests.
g3_option option(int min_points) {
    g3_option o{};
    o.min_match_points = min_points;
    return o;
}

// An enrol feature owning the given views, with room for 64.
Enroll makeEnroll(std::vector<Set> views, uint8_t record_byte = 0x5A) {
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    for (Set& view : views) {
        // Counts up from the zero that the allocator leaves in view_count; release() passes the
        // view to the enrol feature, which frees it from then on.
        ef->views[ef->view_count++] = view.release();
    }
    ef->record_byte = record_byte;
    return ef;
}

// Takes the estimate as the exact record length, which the comparisons with whole enrol records
// depend on.
Bytes compressView(const g3_features* view, const g3_option& o) {
    Bytes record(static_cast<size_t>(estimate_feature_length(view, &o)));
    g3_compress_feature_to_buffer(view, record.data(), static_cast<int>(record.size()), &o);
    return record;
}

Bytes compressEnroll(const g3_enroll_feature* ef, const g3_option& o) {
    unsigned char* out = nullptr;
    int length = 0;
    EXPECT_EQ(g3_compress_enroll_feature(ef, &out, &length, &o), G3_OK);
    // Frees the writer's buffer on return, after the bytes have been copied into the result.
    Block owned(out);
    return Bytes(out, out + length);
}

// Reads from an exact-size copy into a fresh enrol feature.
int decompressEnroll(const Bytes& record, const g3_option& o, Enroll* out) {
    // The copy ends where the record ends, so a memory checker can catch a read beyond it; an
    // empty record still gets one byte.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[std::max<size_t>(record.size(), 1)]);
    std::copy(record.begin(), record.end(), copy.get());
    out->reset(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    return g3_decompress_enroll_feature(out->get(), copy.get(), static_cast<int>(record.size()),
                                        &o);
}

// The views have 4, 2 and 5 valid points: a minimum of 1 keeps all three, 3 drops the middle one
// and 6 drops them all.
std::vector<Set> threeViews() {
    std::vector<Set> views;
    views.push_back(makeNumberedSet(4, 0, 1));
    views.push_back(makeNumberedSet(4, 2, 2));  // two valid points
    views.push_back(makeNumberedSet(5, 0, 3));
    return views;
}

TEST(AlgoCompressedEnroll, ViewsWithTooFewPointsAreNotStored) {
    const g3_option o = option(3);
    Enroll ef = makeEnroll(threeViews());
    const Bytes record = compressEnroll(ef.get(), o);

    const Bytes first = compressView(ef->views[0], o);
    const Bytes third = compressView(ef->views[2], o);
    ASSERT_EQ(record.size(), 40 + first.size() + third.size());
    // Apart from the two leading bytes, the view count and the record byte at offset 13, the head
    // is zero.
    Bytes head(40, 0);
    head[0] = 'E';
    head[1] = 0x02;
    head[2] = 2;
    head[13] = 0x5A;
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 40), head);
    EXPECT_EQ(Bytes(record.begin() + 40, record.begin() + 40 + first.size()), first);
    EXPECT_EQ(Bytes(record.end() - third.size(), record.end()), third);

    Enroll back;
    ASSERT_EQ(decompressEnroll(record, o, &back), G3_OK);
    EXPECT_EQ(back->view_count, 2);
    EXPECT_EQ(back->record_byte, 0x5A);
    EXPECT_EQ(compressView(back->views[0], o), first);
    // The kept views are stored without a gap, so the third view comes back in slot 1.
    EXPECT_EQ(compressView(back->views[1], o), third);
}

TEST(AlgoCompressedEnroll, AllViewsTooSmallGiveARecordNoReaderTakes) {
    // The largest view has 5 valid points, so none reaches the minimum. The writer still succeeds
    // and gives a bare head with count 0, which the reader refuses.
    const g3_option o = option(6);
    Enroll ef = makeEnroll(threeViews());
    int length = 0;
    ASSERT_EQ(g3_compress_enroll_feature(ef.get(), nullptr, &length, &o), G3_OK);
    EXPECT_EQ(length, 40);
    const Bytes record = compressEnroll(ef.get(), o);
    ASSERT_EQ(record.size(), 40u);
    EXPECT_EQ(record[2], 0);
    EXPECT_EQ(record[3], 0);
    Enroll back;
    EXPECT_EQ(decompressEnroll(record, o, &back), G3_ERR_FORMAT);
}

TEST(AlgoCompressedEnroll, EstimateCountsTheKeptViews) {
    const g3_option o = option(3);
    Enroll ef = makeEnroll(threeViews());
    // The odd start value shows that the count is written and not added to.
    uint16_t kept = 99;
    EXPECT_EQ(
        estimate_enroll_feature_length(ef.get(), &kept, 3, &o),
        estimate_feature_length(ef->views[0], &o) + estimate_feature_length(ef->views[2], &o));
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(estimate_enroll_feature_length(ef.get(), &kept, 0, &o) > 0, true);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(estimate_enroll_feature_length(nullptr, &kept, 0, &o), 0);
    // One over the limit of 4096, in a view that really has four points, so the count must be
    // refused before the points are walked. It is put back before ef is freed.
    ef->views[1]->point_count = 4097;
    EXPECT_EQ(estimate_enroll_feature_length(ef.get(), &kept, 0, &o), G3_ERR_FORMAT);
    ef->views[1]->point_count = 4;
}

TEST(AlgoCompressedEnroll, WriterRefusesWhatTheFormatCannotHold) {
    const g3_option o = option(1);
    Enroll ef = makeEnroll(threeViews());
    int length = 0;
    EXPECT_EQ(g3_compress_enroll_feature(ef.get(), nullptr, nullptr, &o), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_compress_enroll_feature(nullptr, nullptr, &length, &o), G3_ERR_ARGUMENT);
    const int views = ef->view_count;
    // The values just outside the allowed range of 1 to 64 views.
    for (int count : {0, 65}) {
        ef->view_count = count;
        EXPECT_EQ(g3_compress_enroll_feature(ef.get(), nullptr, &length, &o), G3_ERR_FORMAT);
    }
    ef->view_count = views;
    ef->views[2]->points[1].angle = 400;
    // Starts as a non-null pointer that must not be freed, to show that the writer clears the
    // output when it fails.
    unsigned char* out = reinterpret_cast<unsigned char*>(&length);
    EXPECT_EQ(g3_compress_enroll_feature(ef.get(), &out, &length, &o), G3_ERR_FORMAT);
    EXPECT_EQ(out, nullptr);
    // Kept aside and put back below, so that ef still owns the view and frees it.
    g3_features* missing = ef->views[1];
    ef->views[1] = nullptr;
    EXPECT_EQ(g3_compress_enroll_feature(ef.get(), nullptr, &length, &o), G3_ERR_FORMAT);
    ef->views[1] = missing;
}

TEST(AlgoCompressedEnroll, ReaderRefusesABadHead) {
    const g3_option o = option(1);
    // The temporary enrol feature lives until the end of this statement, so its pointer stays
    // valid during the call.
    const Bytes good = compressEnroll(makeEnroll(threeViews()).get(), o);
    struct Patch {
        size_t offset;
        unsigned char value;
    };
    // Each patch breaks one byte of the head: the two leading bytes, a view count one over 64, and
    // byte 3, which must be 0 here.
    const Patch patches[] = {{0, 'G'}, {1, 0x8E}, {2, 65}, {3, 1}};
    for (const Patch& patch : patches) {
        Bytes record = good;
        record[patch.offset] = patch.value;
        Enroll back;
        EXPECT_EQ(decompressEnroll(record, o, &back), G3_ERR_FORMAT) << patch.offset;
    }
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    EXPECT_EQ(g3_decompress_enroll_feature(ef.get(), nullptr, 100, &o), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_decompress_enroll_feature(nullptr, good.data(), 100, &o), G3_ERR_ARGUMENT);
}

// A view count larger than the views there are, or any cut, ends in a refusal
// with every slot null: nothing is read past the buffer and nothing leaks.
TEST(AlgoCompressedEnroll, EveryTruncatedRecordIsRefusedWithNullSlots) {
    const g3_option o = option(1);
    const Bytes record = compressEnroll(makeEnroll(threeViews()).get(), o);
    for (size_t length = 0; length < record.size(); ++length) {
        Enroll back;
        const int code = decompressEnroll(Bytes(record.begin(), record.begin() + length), o, &back);
        ASSERT_EQ(code, G3_ERR_FORMAT) << length;
        for (int i = 0; i < back->view_count; ++i) {
            EXPECT_EQ(back->views[i], nullptr);
        }
    }
    Bytes more = record;
    // Claims a fourth view, of which only five zero bytes exist. The three good views are read
    // first and must be released again, while view_count keeps the 4 from the head.
    more[2] = 4;
    more.resize(record.size() + 5, 0);
    Enroll back;
    EXPECT_EQ(decompressEnroll(more, o, &back), G3_ERR_FORMAT);
    EXPECT_EQ(back->view_count, 4);
    EXPECT_EQ(back->views[0], nullptr);
}

// Pieces of a 128-byte buffer put together give the one-shot record.
Bytes writeInSteps(const g3_enroll_feature* ef, const g3_option& o, size_t buffer_size,
                   int* calls) {
    // The state carries the position from call to call and must start zeroed.
    multiple_step_state state{};
    Bytes buffer(buffer_size);
    Bytes record;
    int code = 1;
    *calls = 0;
    // A code of 1 means more is to come and 0 means done; an error is negative, so it ends the
    // loop as well.
    while (code == 1) {
        code = g3_compress_enroll_feature_multiple_step(
            ef, buffer.data(), static_cast<int>(buffer.size()), &state, &o);
        EXPECT_GE(code, 0);
        EXPECT_GT(state.written, 0);
        // written counts the bytes of this call only, while total, checked after the loop, adds up
        // all calls.
        record.insert(record.end(), buffer.begin(), buffer.begin() + state.written);
        ++*calls;
    }
    EXPECT_EQ(static_cast<size_t>(state.total), record.size());
    return record;
}

TEST(AlgoCompressedEnroll, RecordWrittenInStepsEqualsTheWholeOne) {
    const g3_option o = option(3);
    Enroll ef = makeEnroll(threeViews());
    int calls = 0;
    const Bytes whole = compressEnroll(ef.get(), o);
    EXPECT_EQ(writeInSteps(ef.get(), o, 128, &calls), whole);
    EXPECT_GT(calls, 3);
    EXPECT_EQ(writeInSteps(ef.get(), o, 100000, &calls), whole);
    EXPECT_EQ(calls, 1);

    multiple_step_state state{};
    // One byte below the smallest buffer the step writer takes; 128 is accepted above.
    Bytes small(127);
    EXPECT_EQ(g3_compress_enroll_feature_multiple_step(ef.get(), small.data(), 127, &state, &o),
              G3_ERR_ARGUMENT);
    // Claims 128 bytes for a buffer of 127, so the null state has to be refused before anything is
    // written.
    EXPECT_EQ(g3_compress_enroll_feature_multiple_step(ef.get(), small.data(), 128, nullptr, &o),
              G3_ERR_ARGUMENT);
}

TEST(AlgoCompressedEnroll, StepsLeaveImagesOutAndSaySo) {
    const g3_option o = option(1);
    std::vector<Set> views;
    views.push_back(makeNumberedSet(3));
    views[0]->width = 8;
    views[0]->height = 8;
    // 64 bytes for an image of 8 by 8 pixels.
    views[0]->image = static_cast<uint8_t*>(KSAlloc(64));
    views[0]->map_width = 2;
    views[0]->map_height = 2;
    views[0]->partial_map = makeMap(2, 2, {1, 1, 1, 1});
    Enroll ef = makeEnroll(std::move(views));
    int calls = 0;
    const Bytes record = writeInSteps(ef.get(), o, 128, &calls);
    // The head, 11 bytes for the view and 69 for each of its three points make 258 bytes, two more
    // than two full buffers, and leave no room for the image or the map.
    ASSERT_EQ(record.size(), 40u + 11 + 3 * 69);
    // Offset 41 is the second byte of the view's own record, which starts right after the head.
    EXPECT_EQ(record[41], 0x02);
    Enroll back;
    ASSERT_EQ(decompressEnroll(record, o, &back), G3_OK);
    EXPECT_EQ(back->views[0]->point_count, 3);
    EXPECT_EQ(back->views[0]->image, nullptr);
    EXPECT_EQ(back->views[0]->partial_map, nullptr);
}

}  // namespace
