/*
 * Writes an enrolment environment to a byte record, reads it back and compares, then checks that
 * writer and reader refuse what does not fit. fullEnvironment fills the source,
 * compressEnvironment turns it into bytes, and decompressEnvironment reads bytes into a new
 * environment owned by a RecordEnvironment. Some tests patch bytes at fixed offsets, so they
 * depend on the layout: a 42-byte head, then the used flags, the cross matrix, the views and the
 * counters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_environment.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;
using Bytes = std::vector<unsigned char>;

// Four slots for the two views of fullEnvironment, so its record also holds empty slots and cells.
constexpr int kCapacity = 4;

g3_option capacityOption() {
    g3_option o{};
    o.min_match_points = 1;
    o.enrol_capacity = kCapacity;
    return o;
}

struct FreeRecordEnvironment {
    // The template goes first because its pointer is read from the environment, which is gone
    // after the second call. unique_ptr calls this only for a non-null pointer, so env needs no
    // check.
    void operator()(g3_enroll_environment* env) const {
        g3_free_enroll_feature(env->result);
        g3_free_enroll_environment(env);
    }
};
using RecordEnvironment = std::unique_ptr<g3_enroll_environment, FreeRecordEnvironment>;

// An environment with something in every part the record holds.
RecordEnvironment fullEnvironment(const g3_option& o, bool with_template = true) {
    RecordEnvironment env(g3_enroll_init(&o));
    env->head_words[0] = 0x1234;
    env->head_words[1] = 0xBEEF;
    env->carried_word = -5;
    env->enroll_area = 77;
    env->image_width = 5;
    env->image_height = 3;
    env->view_count = 2;
    env->views[0] = makeNumberedSet(4, 0, 1).release();
    env->views[1] = makeNumberedSet(3, 0, 2).release();
    env->used[0] = 1;
    env->used[1] = 2;
    env->cross[0][1] = 9;
    env->cross[1][0] = 200;
    // Cell (0, 1) holds one byte for each of the 3 points of view 1.
    auto* counters = static_cast<unsigned char*>(KSAlloc(3));
    std::memcpy(counters, "\x01\x02\x03", 3);
    env->counters[0][1] = counters;
    auto* detail = static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
    detail->score = 444;
    detail->rotation = -12;
    detail->offset_x = 7;
    detail->offset_y = -8;
    detail->reused_score = 3;
    detail->reused_pairs = 1;
    detail->adjusted_score = 99;
    env->details[1][0] = detail;
    env->images[1] = G3AllocByteImage(5, 3);
    // All 15 pixels are written through row 0, which relies on the rows lying one after another.
    for (int i = 0; i < 15; ++i) {
        env->images[1][0][i] = static_cast<unsigned char>(i * 17);
    }
    env->image_count = 2;  // entry 0 empty
    env->last = makeNumberedSet(2, 0, 3).release();
    env->second[2] = makeNumberedSet(5, 1, 4).release();
    env->second_count = 3;
    auto* block = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    block->count = 3;
    block->points[2].x = -4;
    env->spare = block;
    if (with_template) {
        env->result = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
        env->result->views[env->result->view_count++] = makeNumberedSet(6, 0, 5).release();
    }
    return env;
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A write that
// leaves out null gives an empty vector.
Bytes compressEnvironment(const g3_enroll_environment* env, const g3_option& o) {
    unsigned char* out = nullptr;
    int length = 0;
    EXPECT_EQ(g3_compress_enroll_environment(env, &out, &length, &o), G3_OK);
    Block owned(out);
    return out != nullptr ? Bytes(out, out + length) : Bytes{};
}

int decompressEnvironment(const Bytes& record, const g3_option& o, RecordEnvironment* out) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[record.size() + 1]);
    if (!record.empty()) {
        std::memcpy(copy.get(), record.data(), record.size());
    }
    // Each call starts from a new environment and frees the one from the call before, so a loop
    // can reuse out without old state.
    out->reset(g3_enroll_init2());
    return g3_decompress_enroll_environment(out->get(), copy.get(), static_cast<int>(record.size()),
                                            &o);
}

TEST(AlgoCompressedEnvironment, ARecordReadsBackToTheSameEnvironment) {
    const g3_option o = capacityOption();
    RecordEnvironment env = fullEnvironment(o);
    const Bytes record = compressEnvironment(env.get(), o);
    ASSERT_GT(record.size(), 42u);
    // After the mark come the two head words, low byte first: 0x1234 puts 0x34 at offset 1, and
    // 0xBEEF puts its high byte 0xBE at offset 4.
    EXPECT_EQ(record[0], 'R');
    EXPECT_EQ(record[1], 0x34);
    EXPECT_EQ(record[4], 0xBE);
    int counted = 0;
    EXPECT_EQ(g3_compress_enroll_environment(env.get(), nullptr, &counted, &o), G3_OK);
    EXPECT_EQ(counted, static_cast<int>(record.size()));

    RecordEnvironment back;
    ASSERT_EQ(decompressEnvironment(record, o, &back), G3_OK);
    EXPECT_EQ(back->head_words[1], 0xBEEF);
    EXPECT_EQ(back->carried_word, -5);
    EXPECT_EQ(back->capacity, kCapacity);
    EXPECT_EQ(back->cross[1][0], 200);
    EXPECT_EQ(back->views[1]->point_count, 3);
    EXPECT_EQ(std::memcmp(back->counters[0][1], "\x01\x02\x03", 3), 0);
    EXPECT_EQ(back->counters[1][0], nullptr);
    EXPECT_EQ(back->images[0], nullptr);
    EXPECT_EQ(back->images[1][0][14], 14 * 17 % 256);
    EXPECT_EQ(back->second[2]->point_count, 4);  // the revoked point is not stored
    EXPECT_EQ(static_cast<qm_features*>(back->spare)->points[2].x, -4);
    ASSERT_NE(back->result, nullptr);
    EXPECT_EQ(back->result->view_count, 1);
    const auto* detail = static_cast<const g3_match_detail*>(back->details[1][0]);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->rotation, -12);
    EXPECT_EQ(detail->offset_y, -8);
    EXPECT_EQ(detail->adjusted_score, 99u);
    EXPECT_EQ(detail->ref_points, nullptr);
    // Writing the copy again must give the same bytes, which also covers stored fields without a
    // check of their own above.
    EXPECT_EQ(compressEnvironment(back.get(), o), record);
}

TEST(AlgoCompressedEnvironment, NoTemplateIsAZeroWordWithoutTheTrailingBytes) {
    const g3_option o = capacityOption();
    RecordEnvironment with = fullEnvironment(o, true);
    RecordEnvironment without = fullEnvironment(o, false);
    const Bytes a = compressEnvironment(with.get(), o);
    const Bytes b = compressEnvironment(without.get(), o);
    int template_length = 0;
    ASSERT_EQ(g3_compress_enroll_feature(with->result, nullptr, &template_length, &o), G3_OK);
    // The template's word is in both records, as zero in the second, so they differ by the
    // template's own bytes and the 8 that follow it.
    EXPECT_EQ(a.size() - b.size(), static_cast<size_t>(template_length) + 8);
    RecordEnvironment back;
    ASSERT_EQ(decompressEnvironment(b, o, &back), G3_OK);
    EXPECT_EQ(back->result, nullptr);
}

// A marker whose 16-bit cut is 0 would hide the counters from a reader.
TEST(AlgoCompressedEnvironment, CountersOfSixtyFourViewsStayPresent) {
    g3_option o = capacityOption();
    o.enrol_capacity = 64;
    RecordEnvironment env(g3_enroll_init(&o));
    env->view_count = 1;
    env->views[0] = makeNumberedSet(2, 0, 1).release();
    env->counters[0][0] = KSCAlloc(2, 1);
    RecordEnvironment back;
    ASSERT_EQ(decompressEnvironment(compressEnvironment(env.get(), o), o, &back), G3_OK);
    EXPECT_NE(back->counters[0][0], nullptr);
}

TEST(AlgoCompressedEnvironment, ReaderRefusesWhatDoesNotFit) {
    const g3_option o = capacityOption();
    RecordEnvironment env = fullEnvironment(o);
    const Bytes record = compressEnvironment(env.get(), o);
    RecordEnvironment back;
    // Each proper prefix, from 0 bytes to one short of the whole, must be refused and leave the
    // environment without a view list.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        const Bytes part(record.begin(), record.begin() + static_cast<long>(cut));
        EXPECT_EQ(decompressEnvironment(part, o, &back), G3_ERR_FORMAT) << cut;
        EXPECT_EQ(back->views, nullptr) << cut;
    }
    struct Change {
        size_t offset;
        unsigned char value;
    };
    // The capacity is a 16-bit word at offset 17, so a 1 at offset 18 turns 4 into 0x0104 = 260.
    // Offset 42 is the first byte after the head, where the length of the used flags goes from 4
    // to 3.
    const Change changes[] = {
        {0, 'E'},  // not an environment record
        {17, 0},   // capacity 0
        {18, 1},   // capacity above the lists' room
        {5, 5},    // more views than the capacity
        {42, 3},   // used flags of another length
    };
    for (const Change& c : changes) {
        Bytes bad = record;
        bad[c.offset] = c.value;
        EXPECT_EQ(decompressEnvironment(bad, o, &back), G3_ERR_FORMAT) << c.offset;
    }
    EXPECT_EQ(g3_decompress_enroll_environment(nullptr, record.data(), 10, &o), G3_ERR_ARGUMENT);
}

TEST(AlgoCompressedEnvironment, ACounterCellShorterThanItsViewIsRefused) {
    const g3_option o = capacityOption();
    RecordEnvironment env = fullEnvironment(o);
    Bytes record = compressEnvironment(env.get(), o);
    // Head, used flags, cross matrix, views, the counters' marker and the empty
    // cell (0, 0) come before cell (0, 1): length 3, then its 3 bytes.
    size_t at = 42 + (2 + kCapacity) + (2 + kCapacity * kCapacity) + 2;
    // The sum so far is 42 + 6 + 18 + 2 = 68. Each slot adds 2 bytes for its length, even when it
    // is empty.
    for (int i = 0; i < kCapacity; ++i) {
        const g3_features* view = env->views[i];
        at += 2 + (view != nullptr ? static_cast<size_t>(estimate_feature_length(view, &o)) : 0);
    }
    at += 2 + 2;
    // Confirms the computed offset before the patch, so that a changed layout fails here and is
    // not mistaken for the expected refusal.
    ASSERT_EQ(
        Bytes(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(at) + 5),
        (Bytes{3, 0, 1, 2, 3}));
    // The length becomes 2 and the last counter is removed with it, which leaves 2, 0, 1, 2.
    // Everything behind still lines up, so the refusal comes from two counters facing the three
    // points of view 1.
    record[at] = 2;
    record.erase(record.begin() + static_cast<long>(at) + 4);
    RecordEnvironment back;
    EXPECT_EQ(decompressEnvironment(record, o, &back), G3_ERR_FORMAT);
}

TEST(AlgoCompressedEnvironment, WriterRefusesWhatTheRecordCannotHold) {
    g3_option o = capacityOption();
    RecordEnvironment env = fullEnvironment(o);
    int length = 0;
    env->image_count = 5;  // more than the capacity
    EXPECT_EQ(g3_compress_enroll_environment(env.get(), nullptr, &length, &o), G3_ERR_FORMAT);
    // Back to a valid count, so that the next refusal can come only from the image size, 300 * 300
    // = 90000 pixels.
    env->image_count = 2;
    env->image_width = 300;  // an image of more than 65535 pixels
    env->image_height = 300;
    EXPECT_EQ(g3_compress_enroll_environment(env.get(), nullptr, &length, &o), G3_ERR_FORMAT);
    EXPECT_EQ(g3_compress_enroll_environment(nullptr, nullptr, &length, &o), G3_ERR_ARGUMENT);
}

}  // namespace

namespace {

// The view's record drops its revoked points; its counter cell must follow.
TEST(AlgoCompressedEnvironment, CounterCellsKeepTheBytesOfTheStoredPoints) {
    const g3_option o = capacityOption();
    RecordEnvironment env(g3_enroll_init(&o));
    env->view_count = 1;
    env->views[0] = makeNumberedSet(4, 1, 1).release();  // point 0 revoked
    auto* counters = static_cast<unsigned char*>(KSAlloc(4));
    std::memcpy(counters, "\x0A\x0B\x0C\x0D", 4);
    env->counters[0][0] = counters;
    RecordEnvironment back;
    ASSERT_EQ(decompressEnvironment(compressEnvironment(env.get(), o), o, &back), G3_OK);
    // The counter 0x0A belongs to the revoked point 0 and must go with it. Keeping the first three
    // bytes instead would give each stored point the counter of its neighbour.
    ASSERT_EQ(back->views[0]->point_count, 3);
    EXPECT_EQ(std::memcmp(back->counters[0][0], "\x0B\x0C\x0D", 3), 0);
}

}  // namespace
