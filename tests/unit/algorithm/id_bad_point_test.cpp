/*
 * Checks the repair of single bad pixels and the ridge orientation estimated around them. The
 * wrapper fix and its counterpart fixOracle take the same image, bad-pixel map and position, so a
 * test can compare them pixel by pixel. Hand-worked edge cases come first, then seeded random
 * images that repeat from run to run. The orientation tests need 255 where no usable pixel is
 * left, and otherwise a step from 0 to 119, each step being 1.5 degrees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// Neighbours run row by row without the centre, in the order of the second index of IDBO_WGT: 3 is
// left, 4 is right, and n and 7 - n lie opposite each other.
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

int fixOracle(const std::vector<unsigned char>& img, const std::vector<unsigned char>& map, int w,
              int h, int x, int y, int dir) {
    int sum = 0;
    int weights = 0;
    for (int n = 0; n < 8; ++n) {
        const int nx = x + kDx[n];
        const int ny = y + kDy[n];
        // Neighbours in the last column or last row are left out even when they are inside the
        // image, hence w - 2 and h - 2.
        if (nx >= 0 && nx <= w - 2 && ny >= 0 && ny <= h - 2 && (map[ny * w + nx] & 1) == 0) {
            sum += IDBO_WGT[dir][n] * img[ny * w + nx];
            weights += IDBO_WGT[dir][n];
        }
    }
    // Dividing by the weights actually used keeps the mean right when neighbours drop out; -1
    // means that none with a weight was left.
    return weights > 0 ? sum / weights : -1;
}

// IDFixByDir expects both pointers at the start of row y, while x stays a separate offset.
int fix(const std::vector<unsigned char>& img, const std::vector<unsigned char>& map, int w, int h,
        int x, int y, int dir) {
    return IDFixByDir(img.data() + y * w, map.data() + y * w, w, h, x, y, dir);
}

}  // namespace

TEST(IdRepairWeights, SpreadSixteenOverTheNeighboursByAngle) {
    // Each row is symmetric about the pixel, with 16 on either side and 32 in total.
    const uint8_t expected[8][8] = {{0, 0, 0, 16, 16, 0, 0, 0}, {8, 0, 0, 8, 8, 0, 0, 8},
                                    {16, 0, 0, 0, 0, 0, 0, 16}, {8, 8, 0, 0, 0, 0, 8, 8},
                                    {0, 16, 0, 0, 0, 0, 16, 0}, {0, 8, 8, 0, 0, 8, 8, 0},
                                    {0, 0, 16, 0, 0, 16, 0, 0}, {0, 0, 8, 8, 8, 8, 0, 0}};
    for (int d = 0; d < 8; ++d) {
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(IDBO_WGT[d][n], expected[d][n]) << d << "," << n;
        }
    }
}

TEST(IdFixByDir, EdgeRules) {
    const int w = 6;
    const int h = 4;
    std::vector<unsigned char> img(w * h);
    for (int i = 0; i < w * h; ++i) {
        // The largest value is 10 * 23 + 3 = 233, so nothing wraps and each result points to one
        // pixel.
        img[i] = static_cast<unsigned char>(10 * i + 3);
    }
    std::vector<unsigned char> map(w * h, 0);
    // Column 0 of an inner row: only the right neighbour.
    EXPECT_EQ(fix(img, map, w, h, 0, 1, 0), img[1 * w + 1]);
    map[1 * w + 1] = 1;
    EXPECT_EQ(fix(img, map, w, h, 0, 1, 0), -1);
    // Only bit 0 marks a bad neighbour.
    map[1 * w + 1] = 2;
    EXPECT_EQ(fix(img, map, w, h, 0, 1, 0), img[1 * w + 1]);
    map[1 * w + 1] = 0;
    // The last row never has a usable neighbour along direction 0.
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(fix(img, map, w, h, x, h - 1, 0), -1);
    }
    // Row 0: the mean of left and right for columns 1 to w - 3.
    for (int x = 1; x <= w - 3; ++x) {
        // Equal weights of 16 reduce to a plain mean: at x = 1 the pixels 3 and 23 give 13.
        EXPECT_EQ(fix(img, map, w, h, x, 0, 0), (img[x - 1] + img[x + 1]) / 2) << x;
    }
    // The last column is never used: next to it only the left neighbour counts.
    EXPECT_EQ(fix(img, map, w, h, w - 2, 0, 0), img[w - 3]);
    // Direction 9 is outside 0 to 7 and is refused although the pixel has good neighbours.
    EXPECT_EQ(fix(img, map, w, h, 2, 1, 9), -1);
}

TEST(IdFixByDir, MatchesItsNeighbourOracle) {
    const int w = 9;
    const int h = 7;
    std::mt19937 gen(8);
    std::vector<unsigned char> img(w * h);
    std::vector<unsigned char> map(w * h);
    for (int i = 0; i < w * h; ++i) {
        img[i] = static_cast<unsigned char>(gen());
        map[i] = static_cast<unsigned char>(gen() % 4 == 0 ? 1 : 0);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int dir = 0; dir < 8; ++dir) {
                EXPECT_EQ(fix(img, map, w, h, x, y, dir), fixOracle(img, map, w, h, x, y, dir))
                    << x << "," << y << " direction " << dir;
            }
        }
    }
}

TEST(IdBadPointOrient, NoCleanPixelMeansNoOrientation) {
    TestImage img(12, 12);
    drawStripes(img, 0.0, 6.0, 100);
    std::vector<unsigned char> map(144, 1);
    EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), map.data(), 5, 5, 12, 12, 5), 255);
    std::vector<unsigned char> clean(144, 0);
    // A negative window holds no pixels, so even a map without bad pixels gives 255.
    EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), clean.data(), 5, 5, 12, 12, -3), 255);
    // Outside the inner pixels altogether.
    EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), clean.data(), -10, 5, 12, 12, 3), 255);
}

TEST(IdBadPointOrient, FindsTheRidgesAroundABadPixel) {
    for (double normal = 0.0; normal < 180.0; normal += 15.0) {
        TestImage img(21, 21);
        drawStripes(img, normal, 8.0, 100);
        std::vector<unsigned char> map(21 * 21, 0);
        map[10 * 21 + 10] = 1;
        // The outlier would bend the gradients next to it if they were not skipped.
        img.at(10, 10) = 255;
        const int o = IDComputeBadPointOrientImage(img.data(), map.data(), 10, 10, 21, 21, 11);
        EXPECT_LE(orientDistance(o, ridgeSteps(normal)), 2) << normal;
    }
}

TEST(IdBadPointOrient, MatchesItsPrewittOracle) {
    const int w = 14;
    const int h = 12;
    TestImage img(w, h);
    img.randomise(77);
    std::mt19937 gen(3);
    std::vector<unsigned char> map(w * h);
    for (unsigned char& m : map) {
        // The mark is 4, with bit 0 clear: here any nonzero map byte spoils a pixel, unlike in
        // IDFixByDir.
        m = static_cast<unsigned char>(gen() % 9 == 0 ? 4 : 0);
    }
    auto p = [&](int i, int k) { return static_cast<int>(img.at(i, k)); };
    // Half of the window is truncated, so 8 spans nine pixels, 1 is the pixel alone and 40 covers
    // the whole image from any position.
    for (const int window : {1, 3, 5, 8, 40}) {
        for (int y = 0; y < h; y += 3) {
            for (int x = 0; x < w; x += 2) {
                const int half = window / 2;
                int64_t xx = 0, yy = 0, xy = 0, n = 0;
                for (int k = y - half; k <= y + half; ++k) {
                    for (int i = x - half; i <= x + half; ++i) {
                        if (i < 1 || i > w - 2 || k < 1 || k > h - 2) {
                            continue;
                        }
                        // One bad pixel in the 3 x 3 surroundings rules the gradient out, since
                        // its sums read that area.
                        bool clean = true;
                        for (int b = k - 1; b <= k + 1; ++b) {
                            for (int a = i - 1; a <= i + 1; ++a) {
                                clean = clean && map[b * w + a] == 0;
                            }
                        }
                        if (!clean) {
                            continue;
                        }
                        const int gx = p(i + 1, k - 1) + p(i + 1, k) + p(i + 1, k + 1) -
                                       p(i - 1, k - 1) - p(i - 1, k) - p(i - 1, k + 1);
                        const int gy = p(i - 1, k + 1) + p(i, k + 1) + p(i + 1, k + 1) -
                                       p(i - 1, k - 1) - p(i, k - 1) - p(i + 1, k - 1);
                        xx += gx * gx;
                        yy += gy * gy;
                        xy += gx * gy;
                        ++n;
                    }
                }
                // Adding n / 2 rounds the non-negative means to nearest, but xy may be negative
                // and division truncates towards zero: -7 over 4 pixels gives -5 / 4 = -1.
                const int expected = n == 0 ? 255
                                            : IDQuantizeOrient(static_cast<int>((xx + n / 2) / n),
                                                               static_cast<int>((yy + n / 2) / n),
                                                               static_cast<int>((xy + n / 2) / n));
                EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), map.data(), x, y, w, h, window),
                          expected)
                    << x << "," << y << " window " << window;
            }
        }
    }
}
