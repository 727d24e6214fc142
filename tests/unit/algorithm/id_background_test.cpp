/*
 * Checks the image preparation steps one at a time: histogram matching, block statistics,
 * smoothing, area resampling and background subtraction, then the reconstruction that chains
 * several of them. Expected values come from hand-worked cases or from slow, direct calculations
 * written here. The functions disagree on argument order, some taking height before width, so the
 * test images are mostly not square to expose a mix-up. Returned buffers belong to the test and
 * are released with KSFree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/platform/KernelSysLib.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// The target is a running total that ends at 1024. It must never fall, since matching looks for
// the first level that reaches a given total, and on the flat stretch at 500 that is level 120.
TEST(IdHistMatch, TargetDistribution) {
    const int32_t start[] = {5, 10, 15, 20, 25, 30, 35, 41};
    EXPECT_TRUE(std::equal(start, start + 8, default_hist_cdf.begin()));
    for (int level = 120; level <= 129; ++level) {
        EXPECT_EQ(default_hist_cdf[level], 500) << level;
    }
    const int32_t end[] = {1010, 1015, 1020, 1024};
    EXPECT_TRUE(std::equal(end, end + 4, default_hist_cdf.end() - 4));
    EXPECT_TRUE(std::is_sorted(default_hist_cdf.begin(), default_hist_cdf.end()));
}

// The running histogram scaled to the target's total reaches it at level 255,
// so every level finds a match, and the map never goes down.
TEST(IdHistMatch, EveryLevelMapped) {
    std::mt19937 generator(4);
    std::uniform_int_distribution<int> pick(0, 900);
    for (int round = 0; round < 5; ++round) {
        std::vector<int32_t> hist(256);
        int32_t count = 0;
        for (int32_t& h : hist) {
            // Odd rounds draw counts of 0 to 2, so many levels are empty and the running total
            // often stands still.
            h = round % 2 == 0 ? pick(generator) : pick(generator) % 3;
            count += h;
        }
        std::vector<int32_t> map(256, -1);
        hist_match_int(hist.data(), 1024, count, default_hist_cdf.data(), map.data());
        EXPECT_EQ(map[255], 255);
        EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
        // With the map sorted, a first entry of at least 0 proves that no entry kept its initial
        // -1.
        EXPECT_GE(map[0], 0);
        int64_t running = 0;
        for (int j = 0; j < 256; ++j) {
            running += hist[j];
            const int64_t scaled = 1024 * running / count;
            // These two conditions together say that map[j] is the lowest level whose target total
            // reaches the scaled one.
            ASSERT_GE(default_hist_cdf[map[j]], scaled) << j;
            ASSERT_TRUE(map[j] == 0 || default_hist_cdf[map[j] - 1] < scaled) << j;
        }
    }
}

TEST(IdHistMatch, SingleLevel) {
    std::vector<int32_t> hist(256, 0);
    hist[100] = 37;
    std::vector<int32_t> map(256, -1);
    hist_match_int(hist.data(), 1024, 37, default_hist_cdf.data(), map.data());
    for (int j = 0; j < 256; ++j) {
        // Below level 100 the scaled total is 0, which level 0 already reaches. From level 100 on
        // it is the full 1024, and the level before the last has only 1020, so the result is 255.
        EXPECT_EQ(map[j], j < 100 ? 0 : 255) << j;
    }
    std::vector<int32_t> untouched(256, -1);
    // With no pixels the scaling would divide by zero, so the map has to stay untouched.
    hist_match_int(hist.data(), 1024, 0, default_hist_cdf.data(), untouched.data());
    EXPECT_EQ(untouched, std::vector<int32_t>(256, -1));
    // A target that stops short leaves the levels it cannot reach alone.
    std::vector<int32_t> shortTarget(256, 100);
    hist_match_int(hist.data(), 1024, 37, shortTarget.data(), map.data());
    // The total 0 is within reach of this target, but 1024 is not, so entry 100 keeps the 255 from
    // the earlier call.
    EXPECT_EQ(map[99], 0);
    EXPECT_EQ(map[100], 255);
}

TEST(IdHistMatch, BlockHistogram) {
    const unsigned char flat[] = {100, 105, 110, 100, 100, 100, 100, 100, 250};
    const unsigned char varied[] = {100, 111, 100, 100, 100, 100, 100, 100, 0, 0};
    // The result is the largest minus the smallest value, 250 - 100. An empty line gives -255, the
    // same as a maximum of 0 minus a minimum of 255.
    EXPECT_EQ(check_line_byte(flat, 9), 150);
    EXPECT_EQ(check_line_byte(flat, 0), -255);
    EXPECT_EQ(is_avail_block_byte(flat, 9), 0);
    EXPECT_EQ(is_avail_block_byte(varied, 0), 2);
    std::vector<int32_t> hist(256, 0);
    hist[100] = 1;
    EXPECT_EQ(fill_hist_table_byte(flat, 9, hist.data()), -1);
    // Counts are added to what the table holds: the 1 set above plus six pixels of value 100. This
    // happens even though the call returned -1.
    EXPECT_EQ(hist[100], 7);
    EXPECT_EQ(hist[250], 1);
    // The result is the mean, cut down to a whole number: the ten values add up to 811, giving 81.
    EXPECT_EQ(fill_hist_table_byte(varied, 10, hist.data()), 811 / 10);
    EXPECT_EQ(fill_hist_table_byte(varied, 0, hist.data()), -1);
}

TEST(IdSmoothing, UniformLevels) {
    for (const auto& c : {std::pair<int, int>{255, 251}, {100, 96}}) {
        TestImage img(9, 7, static_cast<unsigned char>(c.first));
        // The filter takes height before width, while TestImage takes width first. A uniform image
        // comes out 4 levels darker everywhere, borders included, so the edges must get the same
        // total weight as the inside.
        separable_filter_int(img.data(), 7, 9, gaussian_filter_r3.data(), 3);
        EXPECT_EQ(img.count(static_cast<unsigned char>(c.second)), img.size()) << c.first;
    }
}

// With the half kernel {512, 0} a pixel becomes the mean of its two neighbours;
// at the ends the mirror gives the inner neighbour twice.
TEST(IdSmoothing, MirrorsWithoutRepeatingTheEdge) {
    TestImage img(4, 3);
    const unsigned char row[] = {10, 20, 40, 80};
    for (int y = 0; y < 3; ++y) {
        std::copy(row, row + 4, img.rows()[y]);
    }
    // The half kernel runs from the outermost weight to the centre, and 512 on each side adds up
    // to 1024. For the second pixel, (10 + 40) / 2 is 25. All rows are equal, so the vertical
    // direction changes nothing.
    const int32_t neighbours[] = {512, 0};
    separable_filter_int(img.data(), 3, 4, neighbours, 1);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(std::vector<unsigned char>(img.rows()[y], img.rows()[y] + 4),
                  (std::vector<unsigned char>{20, 25, 50, 40}));
    }
    // At width 3 and radius 3 the mirror would reach past the opposite edge. The dark pixel keeps
    // its 0 among 77s, which shows that such an image is left unfiltered.
    TestImage narrow(3, 9, 77);
    narrow.at(1, 1) = 0;
    separable_filter_int(narrow.data(), 9, 3, gaussian_filter_r3.data(), 3);
    EXPECT_EQ(narrow.at(1, 1), 0);
}

// The area-weighted mean of output (X, Y), rounded half up, from the overlaps
// of source and output cells on a grid fine enough for both.
std::vector<unsigned char> areaOracle(const TestImage& img, int nw, int nh) {
    const int w = img.width();
    const int h = img.height();
    // An axis is cut into n x m units, so a source cell is m units long and an output cell n
    // units. Going from 9 to 4, source cell 2 covers 18 to 27 and output cell 0 covers 0 to 9 x 1,
    // so they do not overlap.
    const auto overlap = [](int i, int n, int k, int m) {
        const int lo = std::max(i * m, k * n);
        const int hi = std::min((i + 1) * m, (k + 1) * n);
        return std::max(0, hi - lo);
    };
    std::vector<unsigned char> out;
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            int64_t sum = 0;
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    sum += int64_t{overlap(i, w, x, nw)} * overlap(j, h, y, nh) * img.at(i, j);
                }
            }
            // The weights of one output cell add up to w x h, so that is the divisor, and half of
            // it is added for rounding.
            out.push_back(static_cast<unsigned char>((sum + w * h / 2) / (w * h)));
        }
    }
    return out;
}

TEST(IdAreaResample, MatchesAreaMeans) {
    // Each row holds source width and height, then output width and height. The cases cover an
    // unchanged size, shrinking, growing on one axis only, and single-pixel sources and results.
    const int sizes[][4] = {{7, 5, 7, 5}, {9, 6, 4, 4}, {5, 8, 11, 3}, {1, 1, 6, 2}, {13, 2, 1, 1}};
    unsigned seed = 2;
    for (const auto& s : sizes) {
        TestImage img(s[0], s[1]);
        img.randomise(seed++);
        unsigned char* out = IPresample(img.data(), s[0], s[1], s[2], s[3]);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(out, out + s[2] * s[3]), areaOracle(img, s[2], s[3]))
            << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3];
        if (s[0] == s[2] && s[1] == s[3]) {
            EXPECT_EQ(std::vector<unsigned char>(out, out + img.size()), img.pixels());
        }
        KSFree(out);
    }
}

TEST(IdAreaResample, HalvingRoundsHalfUp) {
    const unsigned char img[] = {10, 20, 30, 41};
    unsigned char* out = IPresample(img, 2, 2, 1, 1);
    ASSERT_NE(out, nullptr);
    // The four values add up to 101, and 101 / 4 is 25.25.
    EXPECT_EQ(out[0], 25);
    KSFree(out);
    EXPECT_EQ(IPresample(img, 2, 2, 0, 1), nullptr);
    // Output sizes of 0 and of 32768 are refused with null instead of a buffer.
    EXPECT_EQ(IPresample(img, 2, 2, 32768, 1), nullptr);
}

// Every difference is 0 here, so the range used for stretching is 0 as well and must not be
// divided by.
TEST(IdBackground, UniformGivesZeroPlane) {
    TestImage img(10, 8, 140);
    int32_t* plane = IPbackground_subtract(img.data(), 8, 10, 2, 2);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(std::all_of(plane, plane + 80, [](int32_t v) { return v == 0; }));
    KSFree(plane);
    EXPECT_EQ(IPbackground_subtract(img.data(), -8, 10, 2, 1), nullptr);
}

// One pass of the box mean, subtracted and stretched, against a brute-force
// mean of the clipped window.
TEST(IdBackground, SubtractsTheBoxMean) {
    TestImage img(12, 9);
    img.randomise(21);
    int32_t* plane = IPbackground_subtract(img.data(), 9, 12, 2, 1);
    ASSERT_NE(plane, nullptr);
    std::vector<int> diff;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            diff.push_back(img.at(x, y) - windowMean(12, 9, x, y, 2, [&img](int i, int k) {
                               return img.at(i, k);
                           }));
        }
    }
    const int low = *std::min_element(diff.begin(), diff.end());
    // The top of the range is never taken below 0, while the lowest difference is used as it is.
    const int high = std::max(0, *std::max_element(diff.begin(), diff.end()));
    for (size_t i = 0; i < diff.size(); ++i) {
        // The stretch factor is a whole number, so the top may fall short of 65535: a range of 200
        // gives 327, and the largest value is then 65400.
        ASSERT_EQ(plane[i], (diff[i] - low) * (0xFFFF / (high - low))) << i;
    }
    KSFree(plane);
}

TEST(IdBackground, PhaseOneAndReconstruction) {
    TestImage flat(8, 6, 200);
    // This step overwrites its input, unlike the reconstruction below, which returns a new buffer.
    phase_1_process_c(flat.data(), 6, 8, 1);
    EXPECT_EQ(flat.count(0), flat.size());

    // A uniform image comes back all 0 from the first phase; its one level maps to
    // the top of the target and the smoothing takes 255 to 251.
    TestImage img(8, 6, 90);
    unsigned char* out = IPreconstruct_image_int(img.data(), 8, 6, 2);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(std::all_of(out, out + 48, [](unsigned char v) { return v == 251; }));
    // The source must still be all 90, so the reconstruction has to work on a copy.
    EXPECT_EQ(img.count(90), img.size());
    KSFree(out);

    EXPECT_EQ(IPreconstruct_image_int(img.data(), 0, 6, 1), nullptr);
}

}  // namespace
