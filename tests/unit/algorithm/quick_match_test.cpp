/*
 * Exercises the quick matcher from pixels to score: contrast, keypoint extraction, descriptor
 * bits, matching and the lookup of matched pairs. Most tests build inputs whose result can be
 * worked out by hand, such as flat boxes or a shifted copy of a point set; the last runs
 * extraction and matching together on two windows of a synthetic print. Options and matrices sit
 * in owning pointers that call the library's own free functions, and random data comes from fixed
 * seeds so that runs repeat.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/match/qm_lib.h"
#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/SensorTable.h"
#include "emulator/synthetic/Touch.h"
#include "img_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct FreeQuickOption {
    void operator()(qm_option* o) const { qm_free_option(o); }
};
using QuickOption = std::unique_ptr<qm_option, FreeQuickOption>;

struct MatrixDeleter {
    void operator()(g3_matrix16* m) const { matrix16_free(m); }
};
using Matrix = std::unique_ptr<g3_matrix16, MatrixDeleter>;

// Contrast counted from the sorted pixels: the level the darkest sixteenth
// reaches, to the highest level that still has a sixteenth at or above it.
int sortedContrast(const Bytes& pixels) {
    // Rounded down, so fewer than 16 pixels give q = 0. The 3 x 3 case then meets both conditions
    // at once, with low 0 and high 255, and its contrast is 255 whatever the pixels hold.
    const int q = static_cast<int>(pixels.size()) / 16;
    int low = 256;
    for (int level = 0; level < 256 && low == 256; ++level) {
        int below = 0;
        for (unsigned char p : pixels) {
            below += p <= level ? 1 : 0;
        }
        // 256 stands for not found yet and keeps the loop running; the first level that reaches q
        // pixels ends it.
        low = below >= q ? level : 256;
    }
    int high = 255;
    for (int level = 255; level >= 0; --level) {
        int above = 0;
        for (unsigned char p : pixels) {
            above += p >= level ? 1 : 0;
        }
        if (above >= q) {
            high = level;
            break;
        }
    }
    return high - low;
}

TEST(QuickMatchContrast, AgreesWithSortedPixels) {
    std::mt19937 generator(7);
    struct Case {
        int low;
        int high;
        int width;
        int height;
    };
    const Case cases[] = {{0, 255, 16, 16}, {100, 110, 20, 9}, {250, 255, 8, 8},
                          {0, 3, 33, 5},    {40, 200, 3, 3},   {255, 255, 16, 4}};
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> pick(c.low, c.high);
        Bytes pixels(static_cast<size_t>(c.width) * c.height);
        for (unsigned char& p : pixels) {
            p = static_cast<unsigned char>(pick(generator));
        }
        EXPECT_EQ(hist_diff(pixels.data(), c.width, c.width, c.height, 16), sortedContrast(pixels))
            << c.low << ".." << c.high << " " << c.width << "x" << c.height;
    }
}

TEST(QuickMatchExtract, LowContrastGivesNoKeypoints) {
    QuickOption option(qm_alloc_option());
    ASSERT_NE(option, nullptr);
    TestImage image(48, 40);
    image.randomise(3, 100, 110);
    const int contrast = hist_diff(image.data(), 48, 48, 40, 16);
    // Checked first, so that an image with too much contrast shows up here and not as an
    // unexpected keypoint count below.
    ASSERT_LE(contrast, 16);
    for (int smooth : {0, 1}) {
        option->smooth_kind = smooth;
        qm_features set{};
        // A stale count shows that extraction resets it even when it finds nothing. The contrast
        // is still reported in that case.
        set.count = 55;
        EXPECT_EQ(qm_extract(image.data(), 48, 40, &set, option.get()), 0);
        EXPECT_EQ(set.count, 0);
        EXPECT_EQ(set.contrast, contrast);
    }
}

TEST(QuickMatchExtract, RefusesMissingOptionAndEmptyRegion) {
    QuickOption option(qm_alloc_option());
    TestImage image(32, 32);
    qm_features set{};
    EXPECT_EQ(qm_extract(image.data(), 32, 32, &set, nullptr), -1);
    // A zero or negative side is an error, -1, which differs from the 0 keypoints of a valid but
    // flat image.
    EXPECT_EQ(qm_extract_partial(image.data(), 32, 32, 0, 32, &set, option.get()), -1);
    EXPECT_EQ(qm_extract_partial(image.data(), 32, 32, 32, -4, &set, option.get()), -1);
}

// Bit 0 compares the top-left 5 x 5 image box with the top-right one.
TEST(QuickMatchDescriptor, FirstBitComparesTopBoxes) {
    for (const bool rightDarker : {true, false}) {
        Matrix image(matrix16_create(21, 21));
        Matrix gx(matrix16_create(21, 21));
        Matrix gy(matrix16_create(21, 21));
        ASSERT_TRUE(image && gx && gy);
        // Column 10 is shared by both boxes; the left box gets four columns
        // of 20, the right one four columns of 20 -/+ 1.
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) {
                image->rows[y][x] = static_cast<int16_t>(x > 10 ? (rightDarker ? 19 : 21) : 20);
            }
        }
        qm_features set{};
        set.count = 1;
        set.points[0].x = 10;
        set.points[0].y = 10;
        // All bits start set, so a clear bit afterwards proves that extraction wrote it.
        std::memset(set.points[0].descriptor, 0xFF, QM_DESCRIPTOR_BYTES);
        ASSERT_EQ(qm_extract_desc(image.get(), gx.get(), gy.get(), &set), 1);
        // The left box sums to 25 * 20 = 500. The right one gives 5 * (20 + 4 * 19) = 480 when
        // darker, which sets the bit, and 5 * (20 + 4 * 21) = 520 otherwise, which clears it.
        EXPECT_EQ(set.points[0].descriptor[0] & 1, rightDarker ? 1 : 0);
        // The two bits past the 126 used stay clear.
        EXPECT_EQ(set.points[0].descriptor[15] & 0xC0, 0);
    }
}

// Points in row order with random descriptors, well apart.
qm_features gridSet(int count, unsigned seed) {
    // Fills rows of five points, 15 pixels apart: i = 7 lands at x = 20 + 15 * 2 = 50 and y = 20 +
    // 15 * 1 = 35. The count must fit the points array of qm_features.
    std::mt19937 generator(seed);
    qm_features set{};
    set.count = count;
    for (int i = 0; i < count; ++i) {
        qm_point& p = set.points[i];
        p.x = static_cast<int16_t>(20 + 15 * (i % 5));
        p.y = static_cast<int16_t>(20 + 15 * (i / 5));
        p.polarity = static_cast<uint8_t>(i % 2);
        for (uint8_t& b : p.descriptor) {
            b = static_cast<uint8_t>(generator());
        }
    }
    return set;
}

TEST(QuickMatchMatch, MovedCopyGivesItsShiftAndFullScore) {
    QuickOption option(qm_alloc_option());
    for (int count : {4, 9, 23}) {
        qm_features probe = gridSet(count, 11 + count);
        qm_features reference = probe;
        // The match reports the shift with the opposite sign of these arguments: (-5, -3) here
        // comes back as (5, 3).
        qm_shift_feature(&reference, -5, -3);
        const qm_features before = reference;
        qm_match_detail detail{};
        const int score = qm_match(&probe, &reference, &detail, option.get());
        // One pair fewer than there are points is expected, each at distance 0 and worth 40: 4
        // points score 120, 9 score 320 and 23 score 880.
        EXPECT_EQ(score, 40 * (count - 1)) << count;
        EXPECT_EQ(detail.dx, 5);
        EXPECT_EQ(detail.dy, 3);
        ASSERT_EQ(detail.count, count - 1);
        for (int i = 0; i < detail.count; ++i) {
            EXPECT_EQ(detail.pairs[i].probe, detail.pairs[i].reference);
            EXPECT_EQ(detail.pairs[i].distance, 0);
        }
        // The reference comes back where it was.
        EXPECT_EQ(std::memcmp(&before, &reference, sizeof before), 0);
    }
}

TEST(QuickMatchMatch, WithoutSeedScoresZeroAndClearsDetail) {
    qm_features probe = gridSet(6, 5);
    // Every reference point alike: no probe point has a distinctive partner.
    qm_features reference = gridSet(6, 6);
    for (int i = 0; i < reference.count; ++i) {
        reference.points[i].polarity = 0;
        // With identical descriptors, a probe point is equally far from all six reference points,
        // so none stands out as its best partner.
        std::memcpy(reference.points[i].descriptor, probe.points[0].descriptor,
                    QM_DESCRIPTOR_BYTES);
    }
    qm_match_detail detail{};
    // Leftovers from an earlier match, which must be cleared even though this one finds nothing.
    detail.count = 4;
    detail.dx = 9;
    detail.dy = -9;
    // A null option is accepted here, whereas extraction refuses it.
    EXPECT_EQ(qm_match(&probe, &reference, &detail, nullptr), 0);
    EXPECT_EQ(detail.count, 0);
    EXPECT_EQ(detail.dx, 0);
    EXPECT_EQ(detail.dy, 0);
}

TEST(QuickMatchMatch, FindsPairsByEitherIndex) {
    qm_match_detail detail{};
    detail.count = 2;
    // Index 3 is on the probe side of pair 0 and the reference side of pair 1, and 7 is on the
    // reference side only. A lookup on the wrong side would therefore return a different result in
    // each check below.
    detail.pairs[0] = {3, 7, 0, 0};
    detail.pairs[1] = {5, 3, 0, 0};
    EXPECT_EQ(qm_find_matched_feat(5, &detail), 1);
    EXPECT_EQ(qm_find_matched_featv(3, &detail), 1);
    EXPECT_EQ(qm_find_matched_feat(7, &detail), -1);
    qm_match_detail copy{};
    qm_copy_match_detail(&copy, &detail);
    // Compares 6 + 4 * 2 = 14 bytes, the head and the two pairs in use; what lies beyond them in
    // the copy is not checked.
    EXPECT_EQ(std::memcmp(&copy, &detail, 6 + 4 * 2), 0);
}

// Two windows of one synthetic print, the second 5 columns right and 3 rows down.
TEST(QuickMatchMatch, ShiftedWindowsOfAPrintGiveTheirShift) {
    const fpsynth::Finger finger = *fpsynth::makeFinger(21);
    fpsynth::TouchOptions touchOptions;
    touchOptions.wholeCoverageShare = 1.0;
    const fpsynth::GreyImage print =
        fpsynth::takeTouch(finger, 1, *fpsynth::sensorGeometry(19), touchOptions)->image;
    const int w = 46;
    const int h = 38;
    // The second window ends at column 2 + 5 + 46 = 53 and row 1 + 3 + 38 = 42, which stays inside
    // the 54 x 43 required here.
    ASSERT_GE(print.width, w + 8);
    ASSERT_GE(print.height, h + 5);
    auto window = [&](int x0, int y0) {
        Bytes out;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                out.push_back(print.at(x, y));
            }
        }
        return out;
    };
    const int x0 = 2;
    const int y0 = 1;
    Bytes first = window(x0, y0);
    Bytes second = window(x0 + 5, y0 + 3);
    QuickOption option(qm_alloc_option());
    option->smooth_kind = 1;
    qm_features probe{};
    qm_features reference{};
    ASSERT_GT(qm_extract(first.data(), w, h, &probe, option.get()), 5);
    ASSERT_GT(qm_extract(second.data(), w, h, &reference, option.get()), 5);
    for (int i = 0; i < probe.count; ++i) {
        // Keypoints keep 7 pixels away from each edge: x runs from 7 to 38 and y from 7 to 30.
        EXPECT_GE(probe.points[i].x, 7);
        EXPECT_LE(probe.points[i].x, w - 8);
        EXPECT_GE(probe.points[i].y, 7);
        EXPECT_LE(probe.points[i].y, h - 8);
    }
    qm_match_detail detail{};
    EXPECT_GT(qm_match(&probe, &reference, &detail, option.get()), 24);
    // The shift is reference minus probe. Print column 20 is column 18 of the first window and 13
    // of the second, so dx is 13 - 18 = -5; the rows give -3 in the same way.
    EXPECT_EQ(detail.dx, -5);
    EXPECT_EQ(detail.dy, -3);
}

}  // namespace
