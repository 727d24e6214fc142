/*
 * Checks the line filters, the smoothing that follows a per-pixel orientation, and the search for
 * the fullest circular window of a 120-step histogram. The filter table is tested for its own
 * shape and weights because the smoothing oracle reads that same table and could not notice a
 * wrong entry. Both oracles recompute results the slow, direct way and demand exact equality, so
 * truncation and tie-breaking are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// Every filter weight of an orientation spread back over a 13 x 13 grid.
std::vector<int> filterGrid(const IDLineFilter& f) {
    std::vector<int> grid(13 * 13, 0);
    grid[6 * 13 + 6] = f.centre;
    for (int k = 0; k < f.taps; ++k) {
        // A tap stands for two mirrored samples, so its weight goes to both +offset and -offset. A
        // tap at 0,0 would count twice on the centre.
        grid[(6 + f.dy[k]) * 13 + 6 + f.dx[k]] += f.weight[k];
        grid[(6 - f.dy[k]) * 13 + 6 - f.dx[k]] += f.weight[k];
    }
    return grid;
}

int orientSmoothOracle(const TestImage& img, int x, int y, int o) {
    const int w = img.width();
    const int h = img.height();
    // Steps end at 119, so 120 to 127 name no direction and take a plain neighbourhood mean
    // instead.
    if (o >= 120) {
        return windowMean(w, h, x, y, 1, [&](int i, int k) { return img.at(i, k); });
    }
    const std::vector<int> grid = filterGrid(idFilter[o]);
    int64_t sum = 0;
    int64_t weight = 0;
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const int g = grid[(dy + 6) * 13 + dx + 6];
            if (g != 0 && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) {
                sum += int64_t{g} * img.at(x + dx, y + dy);
                // Only weights that fall inside the image enter the divisor. With the horizontal
                // filter at x = 0, six of the eleven equal samples remain and the sum is divided
                // by 6 * 10201.
                weight += g;
            }
        }
    }
    return static_cast<int>(sum / weight);
}

}  // namespace

TEST(IdLineFilters, EveryFilterIsASymmetricLineOfElevenSamples) {
    for (int o = 0; o < kIdOrientSteps; ++o) {
        const IDLineFilter& f = idFilter[o];
        ASSERT_GE(f.taps, 5) << o;
        ASSERT_LE(f.taps, 15) << o;
        int total = f.centre;
        for (int k = 0; k < 18; ++k) {
            if (k < f.taps) {
                EXPECT_LE(std::abs(f.dx[k]), 6);
                EXPECT_LE(std::abs(f.dy[k]), 6);
                EXPECT_GT(f.weight[k], 0);
                EXPECT_FALSE(f.dx[k] == 0 && f.dy[k] == 0);
                total += 2 * f.weight[k];
            } else {
                EXPECT_EQ(f.dx[k] | f.dy[k] | f.weight[k], 0);
            }
        }
        EXPECT_EQ(total, kIdFilterWeight) << o;
        // The weights' principal axis runs along the orientation.
        double sxx = 0;
        double syy = 0;
        double sxy = 0;
        for (int k = 0; k < f.taps; ++k) {
            sxx += 2.0 * f.weight[k] * f.dx[k] * f.dx[k];
            syy += 2.0 * f.weight[k] * f.dy[k] * f.dy[k];
            sxy += 2.0 * f.weight[k] * f.dx[k] * f.dy[k];
        }
        // Half the atan2 lies between -90 and 90 degrees while o * 1.5 runs up to 178.5. The
        // remainder by 180 makes opposite directions equal, so -1.5 against 178.5 gives 0.
        const double axis = std::atan2(2 * sxy, sxx - syy) / 2.0 * 180.0 / M_PI;
        EXPECT_LE(std::fabs(std::remainder(axis - o * 1.5, 180.0)), 1.0) << o;
        // About ten pixel lengths of line.
        EXPECT_NEAR((sxx + syy) / kIdFilterWeight, 10.0, 1.0) << o;
    }
}

TEST(IdLineFilters, AxisFiltersAreElevenWholePixels) {
    const IDLineFilter& horizontal = idFilter[0];
    const IDLineFilter& vertical = idFilter[60];
    EXPECT_EQ(horizontal.centre, 10201);
    EXPECT_EQ(vertical.centre, 10201);
    ASSERT_EQ(horizontal.taps, 5);
    ASSERT_EQ(vertical.taps, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(horizontal.dy[k], 0);
        // Only the half from -5 to -1 is stored; mirroring supplies 1 to 5, and the centre makes
        // eleven.
        EXPECT_EQ(horizontal.dx[k], k - 5);
        EXPECT_EQ(horizontal.weight[k], 10201);
        EXPECT_EQ(vertical.dx[k], 0);
        EXPECT_EQ(vertical.dy[k], k - 5);
        EXPECT_EQ(vertical.weight[k], 10201);
    }
    EXPECT_EQ(idFilter[30].centre, 9343);
    EXPECT_EQ(idFilter[30].taps, 12);
}

TEST(IdOrientSmooth, MatchesItsFilterOracle) {
    struct Size {
        int w, h;
    };
    for (const Size& s : {Size{31, 27}, Size{13, 13}, Size{6, 13}, Size{4, 3}, Size{20, 40}}) {
        TestImage img(s.w, s.h);
        img.randomise(static_cast<unsigned>(s.w * s.h));
        TestImage orient(s.w, s.h);
        orient.randomise(static_cast<unsigned>(s.w + s.h), 0, 255);
        std::vector<unsigned char> expected;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                // The expected pixels must be complete before the call, which overwrites img in
                // place. The mask drops the top bit, which has no say in the smoothing.
                expected.push_back(static_cast<unsigned char>(
                    orientSmoothOracle(img, x, y, orient.at(x, y) & 0x7F)));
            }
        }
        IDOrientSmoothImage(s.w, s.h, img.rows(), orient.rows());
        EXPECT_EQ(img.pixels(), expected) << s.w << " x " << s.h;
    }
}

TEST(IdOrientSmooth, LeavesAUniformImageAsItIs) {
    TestImage img(25, 19, 255);
    TestImage orient(25, 19);
    orient.randomise(4, 0, 255);
    // 125 and 121 take the plain-mean path, the second with its top bit set, and both sit in
    // corners where part of the neighbourhood lies outside.
    orient.at(0, 0) = 125;
    orient.at(24, 18) = 0x80 | 121;
    IDOrientSmoothImage(25, 19, img.rows(), orient.rows());
    EXPECT_EQ(img.count(255), img.size());
}

TEST(IdOrientSmooth, SmoothsAlongTheRidgesOnly) {
    // Vertical ridges smoothed vertically stay as they are; smoothed across,
    // they blur.
    TestImage img(32, 32);
    drawStripes(img, 0.0, 8.0, 100);
    const std::vector<unsigned char> before = img.pixels();
    TestImage along(32, 32, 60);
    IDOrientSmoothImage(32, 32, img.rows(), along.rows());
    EXPECT_EQ(img.pixels(), before);
    TestImage across(32, 32, 0);
    IDOrientSmoothImage(32, 32, img.rows(), across.rows());
    // Eleven samples across a period of eight leave about a fifth of the swing.
    int low = 255;
    int high = 0;
    // Columns 6 to 25 keep all eleven samples inside the image, so shortened sums cannot distort
    // the swing.
    for (int x = 6; x < 26; ++x) {
        low = std::min<int>(low, img.at(x, 16));
        high = std::max<int>(high, img.at(x, 16));
    }
    EXPECT_LT(high - low, 60);
}

TEST(IdDominantRange, SingleStepAndEmptyHistograms) {
    for (const int s : {0, 57, 119}) {
        int32_t hist[120] = {};
        hist[s] = 42;
        int end = -1;
        EXPECT_EQ(IDcount_dir(hist, 1, &end), 42);
        // end is one past the window's last step, so step 119 gives 120 and not 0.
        EXPECT_EQ(end, s + 1);
        EXPECT_EQ(idcount_dir(hist, 1), 42);
    }
    int32_t empty[120] = {};
    int end = -7;
    EXPECT_EQ(IDcount_dir(empty, 10, &end), 0);
    EXPECT_EQ(end, -7);
    EXPECT_EQ(IDcount_dir(empty, -120, &end), 0);
    EXPECT_EQ(end, -7);
}

TEST(IdDominantRange, MatchesCircularWindowsSummedDirectly) {
    std::mt19937 gen(99);
    for (const int w : {1, 2, 5, 30, 119, 120, 121, 250, 0, -5, -200}) {
        int32_t hist[120];
        for (int32_t& h : hist) {
            h = static_cast<int32_t>(gen() % 1000);
        }
        int64_t best = 0;
        int bestEnd = -1;
        for (int start = 0; start < 120 && w > 0; ++start) {
            int64_t sum = 0;
            for (int i = 0; i < w; ++i) {
                // A window wider than the circle counts steps again: 250 covers each step twice
                // and ten of them a third time.
                sum += hist[(start + i) % 120];
            }
            // Strictly greater keeps the lowest start on a tie, as at width 120, where all starts
            // tie. The end wraps: width 5 from start 118 covers 118, 119, 0, 1, 2 and gives 3.
            if (sum > best) {
                best = sum;
                bestEnd = (start + w - 1) % 120 + 1;
            }
        }
        int end = -1;
        EXPECT_EQ(IDcount_dir(hist, w, &end), best) << w;
        EXPECT_EQ(end, bestEnd) << w;
        EXPECT_EQ(idcount_dir(hist, w), best) << w;
    }
}
