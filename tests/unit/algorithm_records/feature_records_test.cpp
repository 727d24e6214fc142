/*
 * Checks how feature point sets, enrol records and match details are allocated, sized, cloned,
 * copied, grown and freed, together with a few lookups on sizes, kinds and descriptor lengths.
 * pointSet builds a set with known content and takes its maps from patternMap; samePoints and
 * sameMap then compare contents after an operation. Records go back through their matching free
 * call, so a buffer that is shared or forgotten shows up as a double free or a leak. Refusals are
 * judged by the return code and, for copy and realloc, by the target staying as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

// A byte map owned by the library, filled with a running pattern from `seed`.
unsigned char** patternMap(int width, int height, int seed) {
    // Both vectors die when this function returns, so the map handed back has to carry its own
    // pixels and row table.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height);
    std::vector<unsigned char*> rows(height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(seed + i);
    }
    for (int y = 0; y < height; ++y) {
        rows[y] = pixels.data() + static_cast<size_t>(y) * width;
    }
    return g3_clone_image(rows.data(), width, height);
}

// A set of `count` points at (i, 2i) whose angle is `revoked(i) ? -1 : i`, with an
// image and both maps when asked.
g3_features* pointSet(
    int count, int capacity, bool withImageAndMaps,
    bool (*revoked)(int) = [](int) { return false; }) {
    g3_features* set = g3_alloc_features(capacity);
    EXPECT_NE(set, nullptr);
    set->width = 40;
    set->height = 28;
    set->map_width = (40 - 16) / 4;
    set->map_height = (28 - 16) / 4;
    set->descriptor_type = 3;
    set->area = 128;
    set->quality = 77;
    for (int i = 0; i < count; ++i) {
        g3_feature_point& p = set->points[i];
        p.x = i;
        p.y = 2 * i;
        p.response = 100 + i;
        p.angle = static_cast<int16_t>(revoked(i) ? -1 : i);
        p.descriptor[0] = static_cast<uint8_t>(i);
        // Descriptor bytes 0 and 63 both depend on i, so a point that is copied only in part or
        // lands in the wrong slot is noticed: point 2 carries 2 and 253.
        p.descriptor[63] = static_cast<uint8_t>(255 - i);
    }
    set->point_count = count;
    if (withImageAndMaps) {
        set->image = static_cast<uint8_t*>(KSAlloc(40 * 28));
        for (int i = 0; i < 40 * 28; ++i) {
            set->image[i] = static_cast<uint8_t>(i * 7);
        }
        // Different seeds keep the two maps apart. Each has 6 x 3 = 18 bytes, 1 to 18 in the first
        // and 90 to 107 in the second, so a clone that swapped them would fail.
        set->partial_map = patternMap(set->map_width, set->map_height, 1);
        set->uniqueness_map = patternMap(set->map_width, set->map_height, 90);
    }
    return set;
}

bool samePoints(const g3_features* a, const g3_features* b) {
    return a->point_count == b->point_count &&
           std::memcmp(a->points, b->points, sizeof(g3_feature_point) * a->point_count) == 0;
}

// The row tables must be distinct, so a shared map does not pass. Only the first row pointer of
// each is followed, which covers the whole map just because its rows lie one after another in a
// single block.
bool sameMap(unsigned char** a, unsigned char** b, const g3_features* set) {
    return a != nullptr && b != nullptr && a != b &&
           std::memcmp(a[0], b[0], static_cast<size_t>(set->map_width) * set->map_height) == 0;
}

TEST(AlgoFeatureRecords, AllocationLaysThePointsBehindTheHead) {
    g3_features* set = g3_alloc_features(5);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->capacity, 5);
    EXPECT_EQ(set->point_count, 0);
    EXPECT_EQ(reinterpret_cast<char*>(set->points), reinterpret_cast<char*>(set + 1));
    EXPECT_EQ(set->image, nullptr);
    EXPECT_EQ(set->points[4].angle, 0);
    // The size follows point_count and not capacity: with 5 slots and no points it is the bare
    // head, and with 3 points it is the head plus 3.
    EXPECT_EQ(g3_feature_size(set), sizeof(g3_features));
    set->point_count = 3;
    EXPECT_EQ(g3_feature_size(set), sizeof(g3_features) + 3 * sizeof(g3_feature_point));
    EXPECT_EQ(g3_feature_size(nullptr), 0u);
    g3_free_features(set);
    g3_free_features(nullptr);
    EXPECT_EQ(g3_alloc_features(-1), nullptr);
}

TEST(AlgoFeatureRecords, RevokedPointsAreRemovedInOrder) {
    g3_features* mixed = pointSet(7, 7, true, [](int i) { return i % 3 == 1; });
    EXPECT_EQ(valid_feature_count(mixed), 5);
    std::vector<g3_feature_point*> list(7);
    EXPECT_EQ(get_valid_feature_list(list.data(), mixed), 5);
    // The list holds pointers into the set, not copies. It has to be read before the removal
    // below, which moves points down: slot 2 holds point 2 here and point 3 afterwards.
    EXPECT_EQ(list[1], &mixed->points[2]);
    g3_remove_revoked_feature(mixed);
    ASSERT_EQ(mixed->point_count, 5);
    const int kept[] = {0, 2, 3, 5, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mixed->points[i].x, kept[i]);
        EXPECT_EQ(mixed->points[i].descriptor[63], 255 - kept[i]);
    }
    g3_free_features(mixed);

    g3_features* all = pointSet(4, 4, false, [](int) { return true; });
    EXPECT_EQ(valid_feature_count(all), 0);
    g3_remove_revoked_feature(all);
    EXPECT_EQ(all->point_count, 0);
    g3_free_features(all);

    g3_features* none = pointSet(4, 4, false);
    g3_features* before = g3_clone_features(none);
    g3_remove_revoked_feature(none);
    EXPECT_TRUE(samePoints(none, before));
    // A negative count comes back as it is, so a caller must be ready for a result below zero.
    none->point_count = -2;
    EXPECT_EQ(valid_feature_count(none), -2);
    g3_free_features(none);
    g3_free_features(before);
}

TEST(AlgoFeatureRecords, CloneLeavesImageAndMapsOutAndPlusKeepsThem) {
    g3_features* set = pointSet(6, 10, true);
    g3_features* clone = g3_clone_features(set);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->capacity, 6);
    EXPECT_TRUE(samePoints(clone, set));
    EXPECT_EQ(clone->image, nullptr);
    EXPECT_EQ(clone->partial_map, nullptr);
    EXPECT_EQ(clone->uniqueness_map, nullptr);
    EXPECT_EQ(clone->quality, 77);
    // The map size is kept although the maps are null, so a non-zero map_width does not mean that
    // a map is there.
    EXPECT_EQ(clone->map_width, set->map_width);

    g3_features* plus = g3_clone_features_plus(set);
    ASSERT_NE(plus, nullptr);
    EXPECT_TRUE(samePoints(plus, set));
    ASSERT_NE(plus->image, nullptr);
    EXPECT_NE(plus->image, set->image);
    EXPECT_EQ(std::memcmp(plus->image, set->image, 40 * 28), 0);
    EXPECT_TRUE(sameMap(plus->partial_map, set->partial_map, set));
    EXPECT_TRUE(sameMap(plus->uniqueness_map, set->uniqueness_map, set));
    EXPECT_EQ(plus->partial_map[1], plus->partial_map[0] + plus->map_width);
    g3_free_features(set);
    g3_free_features(clone);
    g3_free_features(plus);
}

TEST(AlgoFeatureRecords, ReallocGrowsWithoutImageAndKeepsTheSetAtItsCapacity) {
    g3_features* set = pointSet(3, 3, true);
    g3_features* same = set;
    EXPECT_EQ(g3_realloc_features(&set, 3), 0);
    EXPECT_EQ(set, same);
    EXPECT_NE(set->image, nullptr);
    EXPECT_NE(set->uniqueness_map, nullptr);

    // Taken before growing, because growth may move the set and leave the old address in `same`
    // pointing at released memory.
    g3_features* reference = g3_clone_features(set);
    EXPECT_EQ(g3_realloc_features(&set, 40), 0);
    EXPECT_EQ(set->capacity, 40);
    EXPECT_TRUE(samePoints(set, reference));
    EXPECT_EQ(set->image, nullptr);
    EXPECT_EQ(set->partial_map, nullptr);
    EXPECT_EQ(set->uniqueness_map, nullptr);

    // Fewer slots than points in use would drop points: refused, the set stays.
    g3_features* kept = set;
    EXPECT_EQ(g3_realloc_features(&set, 2), -1008);
    EXPECT_EQ(set, kept);
    EXPECT_EQ(set->point_count, 3);
    EXPECT_EQ(g3_realloc_features(nullptr, 4), -1007);
    g3_free_features(set);
    g3_free_features(reference);
}

TEST(AlgoFeatureRecords, CopyIsBoundedByTheDestination) {
    g3_features* src = pointSet(5, 5, true);
    g3_features* small = g3_alloc_features(4);
    EXPECT_EQ(g3_copy_features(small, src), -1008);
    EXPECT_EQ(small->point_count, 0);

    // A destination image sized for a smaller picture cannot take this one.
    g3_features* narrow = pointSet(0, 8, true);
    // The buffer still has 40 x 28 bytes, but the copy goes by width and height: 20 x 10 is 200
    // bytes against the 1120 it needs.
    narrow->width = 20;
    narrow->height = 10;
    EXPECT_EQ(g3_copy_features(narrow, src), -1008);
    EXPECT_EQ(narrow->point_count, 0);
    EXPECT_EQ(narrow->width, 20);

    g3_features* fit = pointSet(0, 8, true);
    // pointSet gives each image the same pattern, so without this clearing the comparison below
    // would pass even if nothing were copied.
    std::memset(fit->image, 0, 40 * 28);
    ASSERT_EQ(g3_copy_features(fit, src), 0);
    EXPECT_EQ(fit->capacity, 8);
    EXPECT_TRUE(samePoints(fit, src));
    EXPECT_EQ(std::memcmp(fit->image, src->image, 40 * 28), 0);
    EXPECT_EQ(g3_copy_features(nullptr, src), -1007);
    for (g3_features* s : {src, small, narrow, fit}) {
        g3_free_features(s);
    }
}

TEST(AlgoFeatureRecords, EnrolFeatureCloneAndFree) {
    g3_enroll_feature* ef = g3_alloc_enroll_feature(3);
    ASSERT_NE(ef, nullptr);
    EXPECT_EQ(ef->view_count, 0);
    EXPECT_EQ(reinterpret_cast<char*>(ef->views), reinterpret_cast<char*>(ef + 1));
    ef->views[ef->view_count++] = pointSet(4, 6, true);
    ef->views[ef->view_count++] = nullptr;
    ef->views[ef->view_count++] = pointSet(2, 2, false);
    ef->record_byte = 9;

    g3_enroll_feature* clone = g3_clone_enroll_feature(ef);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->view_count, 3);
    // record_byte does not travel with the clone: 9 in the source, 0 in the copy. Code that needs
    // it must set it again.
    EXPECT_EQ(clone->record_byte, 0);
    EXPECT_TRUE(samePoints(clone->views[0], ef->views[0]));
    EXPECT_NE(clone->views[0], ef->views[0]);
    EXPECT_EQ(clone->views[0]->image, nullptr);
    EXPECT_EQ(clone->views[1], nullptr);
    EXPECT_TRUE(samePoints(clone->views[2], ef->views[2]));
    g3_free_enroll_feature(ef);
    g3_free_enroll_feature(clone);
    g3_free_enroll_feature(nullptr);
}

TEST(AlgoFeatureRecords, MatchDetailsAndTheirList) {
    g3_match_detail detail;
    // Filling the struct with 0x5A first makes the zeros below prove that allocation sets these
    // fields itself.
    std::memset(&detail, 0x5A, sizeof(detail));
    ASSERT_EQ(g3_alloc_match_detail(&detail, 12), 0);
    EXPECT_EQ(detail.pair_count, 0);
    EXPECT_EQ(detail.score, 0u);
    EXPECT_EQ(detail.offset_y, 0);
    EXPECT_EQ(detail.adjusted_score, 0u);
    detail.distances[11] = 1;
    detail.probe_points[11] = nullptr;
    g3_free_match_detail(&detail);
    EXPECT_EQ(detail.distances, nullptr);
    EXPECT_EQ(detail.ref_points, nullptr);
    g3_free_match_detail(nullptr);
    EXPECT_EQ(g3_alloc_match_detail(&detail, -1), -1008);

    g3_match_detail_list* list = g3_alloc_match_detail_list(3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->view_count, 3);
    EXPECT_EQ(list->details[2], nullptr);
    EXPECT_EQ(list->sets[2], nullptr);
    list->sets[0] = pointSet(3, 3, true);
    // Taken from KSAlloc and not from the stack, since the list frees the struct itself along with
    // its arrays.
    list->details[0] = static_cast<g3_match_detail*>(KSAlloc(sizeof(g3_match_detail)));
    ASSERT_EQ(g3_alloc_match_detail(list->details[0], 3), 0);
    list->details[2] = static_cast<g3_match_detail*>(KSAlloc(sizeof(g3_match_detail)));
    // Freeing the list releases every set, every detail and their arrays; the
    // leak checker of the sanitizer build sees anything left.
    g3_free_match_detail_list(list);
    g3_free_match_detail_list(nullptr);
}

TEST(AlgoFeatureRecords, StoredSizeLimits) {
    // Enrol sizes run from 1 to 64 and feature sizes from 0 to 4096, so zero is valid only for the
    // second.
    const struct {
        int n, enroll, feature;
    } cases[] = {{0, 0, 1},    {1, 1, 1},    {64, 1, 1}, {65, 0, 1},
                 {4096, 0, 1}, {4097, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(g3_is_valid_enroll_size(c.n), c.enroll) << c.n;
        EXPECT_EQ(g3_is_valid_feature_size(c.n), c.feature) << c.n;
    }
}

TEST(AlgoFeatureRecords, CompatibleFeatureKinds) {
    for (int flag = 0; flag < 256; ++flag) {
        const bool plainKind = flag == 0x01 || flag == 0x03;
        // Bits 1 to 3 decide, and a value of 0 or 1 passes. 0xE2 >> 1 is 0x71, whose low three
        // bits are 1, so it is accepted; 0x8E gives 7 and is refused. The upper four bits have no
        // say.
        const bool kindBits = ((flag >> 1) & 0x07) <= 1;
        EXPECT_EQ(is_compatible_features(static_cast<uint8_t>(flag)), plainKind || kindBits ? 1 : 0)
            << flag;
    }
    for (int flag : {0x02, 0x82, 0xE2, 0x03, 0x01}) {
        EXPECT_EQ(is_compatible_features(static_cast<uint8_t>(flag)), 1) << flag;
    }
    for (int flag : {0x04, 0x8E}) {
        EXPECT_EQ(is_compatible_features(static_cast<uint8_t>(flag)), 0) << flag;
    }
}

TEST(AlgoFeatureRecords, DescriptorLengthByTypeAndNetwork) {
    g3_option option{};
    // Types 1 to 3 give 20 x type + 1, while type 0 gives 0 and not 1. With ml_descriptor set,
    // type 3 drops from 61 to 16.
    EXPECT_EQ(g3_descriptor_length(&option, 0), 0);
    EXPECT_EQ(g3_descriptor_length(&option, 1), 21);
    EXPECT_EQ(g3_descriptor_length(&option, 2), 41);
    EXPECT_EQ(g3_descriptor_length(&option, 3), 61);
    option.ml_descriptor = 1;
    EXPECT_EQ(g3_descriptor_length(&option, 3), 16);
}

}  // namespace
