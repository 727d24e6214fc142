/*
 * Checks how match details, and lists of them, are packed into byte records and read back. A
 * detail holds pointers to points while its record holds indices, so writer and reader both need
 * the feature sets that the pairs refer to. A list record also carries its probe sets, but the
 * enrol views must be supplied again when it is read. Counts, indices and lengths that do not fit
 * must end in an error code, and a failed list read must leave no half-read set or detail behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_detail.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;
using Bytes = std::vector<unsigned char>;

// A detail owning its arrays, pairing R point ref[i] with P point probe[i].
struct Detail {
    g3_match_detail d{};
    // The points are borrowed, so R and P must outlive the detail. ref and probe must have the
    // same length, at most room. The allocation is checked with EXPECT because ASSERT returns from
    // the function, which a constructor does not allow.
    Detail(const g3_features* R, const g3_features* P, const std::vector<int>& ref,
           const std::vector<int>& probe, int room) {
        EXPECT_EQ(g3_alloc_match_detail(&d, room), 0);
        d.pair_count = static_cast<int32_t>(ref.size());
        for (size_t i = 0; i < ref.size(); ++i) {
            d.ref_points[i] = &R->points[ref[i]];
            d.probe_points[i] = &P->points[probe[i]];
            // The first distance gets bit 15 as well: 100 | 0x8000 is 32868, a value that would
            // come back negative if it passed through a signed 16-bit field.
            d.distances[i] = static_cast<int32_t>(100 + i) | (i == 0 ? 0x8000 : 0);
        }
        // The four score bytes all differ and two of the fields below are negative, so a wrong
        // byte order or a lost sign shows up in the record.
        d.score = 0x01020304;
        d.rotation = -7;
        d.offset_x = 300;
        d.offset_y = -2;
        d.reused_score = 9;
        d.reused_pairs = 2;
        d.adjusted_score = 77;
    }
    ~Detail() { g3_free_match_detail(&d); }
    // A copy would share the arrays, and both destructors would free them.
    Detail(const Detail&) = delete;
    Detail& operator=(const Detail&) = delete;
};

// Asks for the length first by passing no output, then writes into a buffer of exactly that size;
// the writer must report the same length again.
Bytes compressDetail(const g3_match_detail* d, const g3_features* R, const g3_features* P) {
    int length = 0;
    EXPECT_EQ(g3_compress_match_detail(d, nullptr, &length, R, P), G3_OK);
    Bytes record(static_cast<size_t>(length));
    EXPECT_EQ(g3_compress_match_detail_to_buffer(d, record.data(), length, R, P), length);
    return record;
}

TEST(AlgoCompressedDetail, EmptyDetailTakesEighteenBytes) {
    Set R = makeNumberedSet(4);
    Set P = makeNumberedSet(2);
    Detail empty(R.get(), P.get(), {}, {}, 0);
    const Bytes record = compressDetail(&empty.d, R.get(), P.get());
    // Values are stored low byte first: the score 0x01020304 becomes 4, 3, 2, 1, the rotation -7
    // becomes F9 FF and the offset 300 (0x012C) becomes 2C 01. The adjusted score 77 has no place
    // in the record.
    const Bytes expected = {0, 0, 0, 0, 4, 3, 2, 1, 0xF9, 0xFF, 0x2C, 0x01, 0xFE, 0xFF, 9, 0, 2, 0};
    EXPECT_EQ(record, expected);
    Detail back(R.get(), P.get(), {}, {}, 0);
    // A stale count shows that the reader overwrites it even when the record holds no pairs.
    back.d.pair_count = 5;
    EXPECT_EQ(g3_decompress_match_detail(&back.d, record.data(), 18, R.get(), P.get(), 0), 18);
    EXPECT_EQ(back.d.pair_count, 0);
    EXPECT_EQ(back.d.rotation, -7);
    EXPECT_EQ(back.d.offset_x, 300);
}

TEST(AlgoCompressedDetail, PairsComeBackAsTheSamePoints) {
    Set R = makeNumberedSet(5);
    Set P = makeNumberedSet(3);
    Detail detail(R.get(), P.get(), {3, 4, 0}, {0, 2, 1}, 3);
    const Bytes record = compressDetail(&detail.d, R.get(), P.get());
    // Each pair takes eight bytes, but not side by side: the three 4-byte distances come first, so
    // the indices start at 18 + 12, two bytes for each one.
    ASSERT_EQ(record.size(), 18u + 8 * 3);
    // The first pair's indices: R point 3, then P point 0.
    EXPECT_EQ(record[18 + 12], 3);
    EXPECT_EQ(record[18 + 14], 0);
    Detail back(R.get(), P.get(), {}, {}, 3);
    EXPECT_EQ(g3_decompress_match_detail(&back.d, record.data(), static_cast<int>(record.size()),
                                         R.get(), P.get(), 3),
              static_cast<int>(record.size()));
    ASSERT_EQ(back.d.pair_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.d.ref_points[i], detail.d.ref_points[i]);
        EXPECT_EQ(back.d.probe_points[i], detail.d.probe_points[i]);
        EXPECT_EQ(back.d.distances[i], detail.d.distances[i]);
    }
    EXPECT_EQ(back.d.score, detail.d.score);
    EXPECT_EQ(back.d.reused_pairs, 2);
}

TEST(AlgoCompressedDetail, WriterRefusesWhatTheFormatCannotHold) {
    Set R = makeNumberedSet(5);
    Set P = makeNumberedSet(3);
    // As large as P, so index 1 would be in range here too; only the address of the point tells
    // that it belongs elsewhere.
    Set other = makeNumberedSet(3);
    Detail detail(R.get(), P.get(), {1}, {1}, 1);
    Bytes buffer(64);
    int length = 0;
    // One over the limit of 4096. The arrays have room for a single pair, so the refusal has to
    // come before the pairs are walked.
    detail.d.pair_count = 4097;
    EXPECT_EQ(g3_compress_match_detail(&detail.d, nullptr, &length, R.get(), P.get()),
              G3_ERR_FORMAT);
    EXPECT_EQ(g3_compress_match_detail_to_buffer(&detail.d, buffer.data(), 64, R.get(), P.get()),
              G3_ERR_FORMAT);
    detail.d.pair_count = 1;
    // A pair whose probe point belongs to another set.
    EXPECT_EQ(
        g3_compress_match_detail_to_buffer(&detail.d, buffer.data(), 64, R.get(), other.get()),
        G3_ERR_FORMAT);
    // One pair needs 18 + 8 = 26 bytes, so this buffer is one short.
    EXPECT_EQ(g3_compress_match_detail_to_buffer(&detail.d, buffer.data(), 25, R.get(), P.get()),
              G3_ERR_OUTPUT);
    EXPECT_EQ(g3_compress_match_detail(nullptr, nullptr, &length, R.get(), P.get()),
              G3_ERR_ARGUMENT);
}

TEST(AlgoCompressedDetail, ReaderRefusesCountsAndIndicesThatDoNotFit) {
    Set R = makeNumberedSet(5);
    Set P = makeNumberedSet(3);
    Detail detail(R.get(), P.get(), {4, 2}, {2, 1}, 2);
    const Bytes good = compressDetail(&detail.d, R.get(), P.get());
    Detail back(R.get(), P.get(), {}, {}, 8);
    struct Case {
        const char* what;
        size_t at;
        unsigned char value;
        int length;
        int room;
    };
    const int full = static_cast<int>(good.size());
    // The good record has two pairs and takes 34 bytes. Its count byte is already 2, so the second
    // and third cases change only the room or the length. With 8 bytes of distances, the first
    // pair's indices sit at 18 + 8 and 18 + 10, and the values 5 and 3 are the first ones past the
    // ends of R and P.
    const Case cases[] = {
        {"count over the limit", 1, 0x10, full, 8},  // 4098 pairs
        {"count over the room", 0, 2, full, 1},
        {"record cut short", 0, 2, full - 1, 8},
        {"reference index outside R", 18 + 8, 5, full, 8},
        {"probe index outside P", 18 + 10, 3, full, 8},
    };
    for (const Case& c : cases) {
        Bytes record = good;
        record[c.at] = c.value;
        EXPECT_EQ(
            g3_decompress_match_detail(&back.d, record.data(), c.length, R.get(), P.get(), c.room),
            G3_ERR_FORMAT)
            << c.what;
    }
}

// Two probe sets matched against the two views of an enrol feature.
class AlgoCompressedDetailList : public ::testing::Test {
  protected:
    void SetUp() override {
        enroll_.reset(g3_alloc_enroll_feature(2));
        ASSERT_NE(enroll_, nullptr);
        enroll_->view_count = 2;
        // release() hands the views to the enrol feature, which frees them; the probe sets below
        // go to list_ and are freed in TearDown.
        enroll_->views[0] = makeNumberedSet(6, 0, 1).release();
        enroll_->views[1] = makeNumberedSet(4, 1, 2).release();
        list_ = g3_alloc_match_detail_list(2);
        ASSERT_NE(list_, nullptr);
        // view_count is not set here: the writer relies on the allocator having set it to the 2
        // passed in.
        list_->pair_total = 3;
        list_->overlap_percent = 61;
        list_->sets[0] = makeNumberedSet(3, 0, 5).release();
        list_->sets[1] = makeNumberedSet(2, 0, 6).release();
        details_[0] = std::make_unique<Detail>(enroll_->views[0], list_->sets[0],
                                               std::vector<int>{5, 1}, std::vector<int>{0, 2}, 2);
        details_[1] = std::make_unique<Detail>(enroll_->views[1], list_->sets[1],
                                               std::vector<int>{3}, std::vector<int>{1}, 1);
        list_->details[0] = &details_[0]->d;
        list_->details[1] = &details_[1]->d;
    }
    // The details point into the Detail objects, which free their own arrays, so only the sets and
    // the list block are released here.
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            g3_free_features(list_->sets[i]);
        }
        KSFree(list_);
    }

    Bytes compressList() {
        // The first call passes no output and only asks for the length; the second allocates the
        // record, which is copied and then given back with KSFree.
        int length = 0;
        EXPECT_EQ(g3_compress_match_detail_list(list_, nullptr, &length, enroll_.get(), &option_),
                  G3_OK);
        unsigned char* out = nullptr;
        EXPECT_EQ(g3_compress_match_detail_list(list_, &out, &length, enroll_.get(), &option_),
                  G3_OK);
        Bytes record(out, out + length);
        KSFree(out);
        return record;
    }

    g3_option option_ = plainOption();
    Enroll enroll_;
    g3_match_detail_list* list_ = nullptr;
    std::unique_ptr<Detail> details_[2];
};

// Meant for lists filled by the reader, which own their sets and details. The fixture's list_ must
// not be freed this way, since its details are members of other objects.
struct FreeList {
    void operator()(g3_match_detail_list* list) const { g3_free_match_detail_list(list); }
};
using List = std::unique_ptr<g3_match_detail_list, FreeList>;

List emptyList(int room) {
    List list(g3_alloc_match_detail_list(room));
    for (int i = 0; i < room; ++i) {
        // Null slots let a list be dropped after a refused read without stray pointers in it.
        list->sets[i] = nullptr;
        list->details[i] = nullptr;
    }
    return list;
}

TEST_F(AlgoCompressedDetailList, RoundTripKeepsSetsAndPairs) {
    const Bytes record = compressList();
    // Room for four, so the view count of 2 checked below must come from the record.
    List back = emptyList(4);
    ASSERT_EQ(
        g3_decompress_match_detail_list(back.get(), record.data(), static_cast<int>(record.size()),
                                        enroll_.get(), &option_),
        G3_OK);
    ASSERT_EQ(back->view_count, 2);
    EXPECT_EQ(back->pair_total, 3);
    EXPECT_EQ(back->overlap_percent, 61);
    for (int i = 0; i < 2; ++i) {
        const g3_features* set = back->sets[i];
        ASSERT_EQ(set->point_count, list_->sets[i]->point_count);
        const g3_match_detail* d = back->details[i];
        ASSERT_EQ(d->pair_count, list_->details[i]->pair_count);
        for (int k = 0; k < d->pair_count; ++k) {
            // References point into the view itself, probes into the read set.
            EXPECT_EQ(d->ref_points[k], list_->details[i]->ref_points[k]);
            // The read set is a new allocation, so probe points are compared by their index in the
            // set and not by address.
            const long probe = d->probe_points[k] - set->points;
            EXPECT_EQ(probe, list_->details[i]->probe_points[k] - list_->sets[i]->points);
            EXPECT_EQ(d->probe_points[k]->x, list_->details[i]->probe_points[k]->x);
        }
    }
}

TEST_F(AlgoCompressedDetailList, WriterRefusesOutOfRangeViewsAndPairs) {
    int length = 0;
    // The list has only two slots, so a count over the limit must be refused before any slot is
    // read.
    list_->view_count = 65;
    EXPECT_EQ(g3_compress_match_detail_list(list_, nullptr, &length, enroll_.get(), &option_),
              G3_ERR_FORMAT);
    list_->view_count = 2;
    list_->pair_total = 4097;
    Bytes buffer(4096);
    EXPECT_EQ(g3_compress_match_detail_list_to_buffer(list_, buffer.data(), 4096, enroll_.get(),
                                                      &option_),
              G3_ERR_FORMAT);
    // Put back so that the missing detail is the only fault left.
    list_->pair_total = 3;
    list_->details[1] = nullptr;
    EXPECT_EQ(g3_compress_match_detail_list(list_, nullptr, &length, enroll_.get(), &option_),
              G3_ERR_FORMAT);
    list_->details[1] = &details_[1]->d;
}

TEST_F(AlgoCompressedDetailList, HeadWithoutViewsReadsAsEmptyList) {
    // A head of 12 bytes with a view count of zero is a valid list, whereas an enrol record
    // without views is refused.
    const Bytes record = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    List back = emptyList(2);
    EXPECT_EQ(
        g3_decompress_match_detail_list(back.get(), record.data(), 12, enroll_.get(), &option_),
        G3_OK);
    EXPECT_EQ(back->view_count, 0);
}

// Every cut of the record and a view count beyond the list's room are refused,
// and what was read before the fault is freed (the leak checker sees the rest).
TEST_F(AlgoCompressedDetailList, ReaderRefusesCutRecordsAndCountsOverRoom) {
    const Bytes record = compressList();
    for (size_t cut = 0; cut < record.size(); ++cut) {
        List back = emptyList(2);
        // The extra byte keeps the allocation from being empty when cut is 0; the reader is told
        // only cut bytes.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[cut + 1]);
        std::memcpy(copy.get(), record.data(), cut);
        EXPECT_LT(g3_decompress_match_detail_list(back.get(), copy.get(), static_cast<int>(cut),
                                                  enroll_.get(), &option_),
                  0)
            << cut;
        // view_count may already hold the record's count when the read fails, so the slots it
        // covers must be null again.
        for (int i = 0; i < back->view_count; ++i) {
            EXPECT_EQ(back->sets[i], nullptr);
            EXPECT_EQ(back->details[i], nullptr);
        }
    }
    // The reader gets no room argument; it has to take the limit from the list itself, and two
    // views do not fit in one slot.
    List small = emptyList(1);
    EXPECT_EQ(
        g3_decompress_match_detail_list(small.get(), record.data(), static_cast<int>(record.size()),
                                        enroll_.get(), &option_),
        G3_ERR_FORMAT);
}

}  // namespace
