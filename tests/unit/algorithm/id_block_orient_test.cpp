/*
 * Checks how gradient moments become ridge orientations and coherence bytes per 16 x 16 block, and
 * how those bytes lead to a mask of bad blocks and a mean block sum. The expected values come from
 * blockOracle, which sums moments per block, joins neighbouring blocks and passes the scaled sums
 * to IDQuantizeOrient and coherenceOracle. runBlocks puts the output of the tested function into
 * the same BlockResult, so whole grids compare at once. Because the oracle calls IDQuantizeOrient
 * itself, that function has its own tests against exact angles.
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

int nearestRootOf(int64_t x) {
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(x))));
}

// The coherence byte of window moments divided down to a, b, e.
int coherenceOracle(int64_t a, int64_t b, int64_t e, int minEnergy) {
    // The floor is compared with the full energies, before they are cut to quarters below.
    if (a + b < minEnergy * minEnergy) {
        return 0;
    }
    const int64_t f = (a >> 2) + (b >> 2);
    // 65025 is 255 squared, so the root of r is the coherence scaled to 0 to 255. With a = 4000, b
    // = 2000, e = 0, f is 1500, q is 34 and r is 250000 / 34 = 7352, which gives 86.
    const int64_t q = f * f / 65025;
    // An f below 255 makes q zero, so this test also guards the division.
    if (q == 0) {
        return 0;
    }
    const int64_t r = (((a >> 2) - (b >> 2)) * ((a >> 2) - (b >> 2)) + 4 * (e >> 2) * (e >> 2)) / q;
    // Truncating q can push r above 65025, so the cap is needed to stay within a byte.
    return r > 65024 ? 255 : nearestRootOf(r);
}

struct BlockResult {
    std::vector<int> orient;
    std::vector<int> coherence;
};

// Every block's moments summed pixel by pixel, then the clipped 3 x 3-block windows.
BlockResult blockOracle(const TestImage& img, int across, int down, int minEnergy) {
    const int w = img.width();
    const int h = img.height();
    std::vector<PixelMoments> blocks(static_cast<size_t>(across) * down, PixelMoments{0, 0, 0});
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            // A block that ends exactly at the image edge loses its last row, just as the start at
            // 1 drops the first. At height 48 the third block stops at 47; at height 57 it runs to
            // 48.
            const int yEnd = 16 * by + 16 == h ? h - 1 : 16 * by + 16;
            const int xEnd = 16 * bx + 16 == w ? w - 1 : 16 * bx + 16;
            PixelMoments& s = blocks[by * across + bx];
            for (int y = std::max(1, 16 * by); y < yEnd; ++y) {
                for (int x = std::max(1, 16 * bx); x < xEnd; ++x) {
                    const PixelMoments g = gradientAt(img, x, y);
                    s.xx += g.xx;
                    s.yy += g.yy;
                    s.xy += g.xy;
                }
            }
        }
    }
    BlockResult res;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            PixelMoments win{0, 0, 0};
            for (int y = std::max(0, by - 1); y <= std::min(down - 1, by + 1); ++y) {
                for (int x = std::max(0, bx - 1); x <= std::min(across - 1, bx + 1); ++x) {
                    win.xx += blocks[y * across + x].xx;
                    win.yy += blocks[y * across + x].yy;
                    win.xy += blocks[y * across + x].xy;
                }
            }
            // Means and energies both add 1152, half the window's pixels.
            auto mean = [](int64_t s) { return (s + 1152) / 2304; };
            // 2304 is the pixel count of nine full blocks and 82944 is 36 times that. Both stay
            // fixed for windows clipped at the grid edge, so border blocks get lower energies. An
            // energy becomes 1 at a sum of 81792, as 81792 + 1152 = 82944.
            auto energy = [](int64_t s) { return (s + 1152) / 82944; };
            res.orient.push_back(IDQuantizeOrient(static_cast<int>(mean(win.xx)),
                                                  static_cast<int>(mean(win.yy)),
                                                  static_cast<int>(mean(win.xy))));
            res.coherence.push_back(
                coherenceOracle(energy(win.xx), energy(win.yy), energy(win.xy), minEnergy));
        }
    }
    return res;
}

BlockResult runBlocks(const TestImage& img, int across, int down, int minEnergy) {
    // The fill value 200 is no valid orientation, so a block that was not written shows up in the
    // comparison.
    TestImage orient(across, down, 200);
    TestImage coherence(across, down, 200);
    IDComputeBlockedOrientImage(img.width(), img.height(), img.rows(), across, down, orient.rows(),
                                coherence.rows(), static_cast<uint8_t>(minEnergy));
    BlockResult res;
    for (int i = 0; i < across * down; ++i) {
        res.orient.push_back(orient.data()[i]);
        res.coherence.push_back(coherence.data()[i]);
    }
    return res;
}

}  // namespace

TEST(IdOrientQuantizer, ArcTangentTableFollowsItsRule) {
    for (int i = 0; i <= 128; ++i) {
        // The table has 960 units to the half turn, so the ratio 1, or 45 degrees, is 240.
        const double exact = std::atan(i / 128.0) * 960.0 / M_PI;
        EXPECT_LE(std::fabs(ATAN128X8_IDisfp[i] - exact), 0.5) << i;
    }
    EXPECT_EQ(ATAN128X8_IDisfp[0], 0);
    EXPECT_EQ(ATAN128X8_IDisfp[64], 142);
    EXPECT_EQ(ATAN128X8_IDisfp[128], 240);
}

TEST(IdOrientQuantizer, FollowsTheDoubledAngleOfTheMeanGradient) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> pick(-200000, 200000);
    for (int i = 0; i < 20000; ++i) {
        const int u = std::abs(pick(gen));
        const int v = std::abs(pick(gen));
        const int w = pick(gen) / 2;
        // Equal energies leave only the sign of w to decide, which the next test covers.
        if (u == v) {
            continue;
        }
        const int o = IDQuantizeOrient(u, v, w);
        ASSERT_GE(o, 0);
        ASSERT_LT(o, 120);
        const double exact = orientOfMoments(u, v, w);
        // Steps wrap at 120, so the remainder counts 0 and 119.8 as 0.2 apart. The bound allows
        // half a step of rounding and a little table error.
        EXPECT_LE(std::fabs(std::remainder(o - exact, 120.0)), 0.61) << u << " " << v << " " << w;
    }
}

TEST(IdOrientQuantizer, SpecialDirections) {
    // A flat area shares 30 with a true diagonal, so orientation alone cannot tell them apart; the
    // coherence has to.
    EXPECT_EQ(IDQuantizeOrient(0, 0, 0), 30);    // no gradient at all
    EXPECT_EQ(IDQuantizeOrient(5, 5, 3), 90);    // D = 0, P > 0
    EXPECT_EQ(IDQuantizeOrient(5, 5, -3), 30);   // D = 0, P < 0
    EXPECT_EQ(IDQuantizeOrient(100, 0, 0), 60);  // gradient along x: vertical ridges
    EXPECT_EQ(IDQuantizeOrient(0, 100, 0), 0);   // gradient along y: horizontal ridges
    // The doubled angle is about 2 / 100 radian, or 1.15 degrees; half of it is 0.38 of a step.
    EXPECT_EQ(IDQuantizeOrient(100, 0, 1), 60);  // phi rounds to 0
    EXPECT_EQ(IDQuantizeOrient(0, 100, 1), 0);   // D < 0, P >= 0, phi 0
    EXPECT_EQ(IDQuantizeOrient(0, 100, -1), 0);
}

TEST(IdBlockOrient, MatchesItsPixelByPixelOracle) {
    struct Case {
        int w, h, across, down, minEnergy;
    };
    // The grids fit the image exactly, leave a remainder, or stop short of a whole block column as
    // in 64 x 40 with three across. The single 16 x 16 block is shortened at both ends.
    for (const Case& c : {Case{80, 48, 5, 3, 0}, Case{90, 57, 5, 3, 10}, Case{16, 16, 1, 1, 3},
                          Case{64, 40, 3, 2, 40}, Case{33, 100, 2, 6, 255}}) {
        TestImage img(c.w, c.h);
        img.randomise(static_cast<unsigned>(c.w * c.h));
        // Stripes over half the image so both strong and mixed windows occur.
        for (int y = 0; y < c.h / 2; ++y) {
            for (int x = 0; x < c.w; ++x) {
                img.at(x, y) = static_cast<unsigned char>((x / 3) % 2 != 0 ? 230 : 20);
            }
        }
        const BlockResult expected = blockOracle(img, c.across, c.down, c.minEnergy);
        const BlockResult got = runBlocks(img, c.across, c.down, c.minEnergy);
        EXPECT_EQ(got.orient, expected.orient) << c.w << " x " << c.h;
        EXPECT_EQ(got.coherence, expected.coherence) << c.w << " x " << c.h;
    }
}

TEST(IdBlockOrient, UniformImageHasNoDirection) {
    TestImage img(64, 48, 131);
    // With a floor of 0 the energy check lets the blocks through, and the zero divisor is what
    // gives coherence 0.
    const BlockResult got = runBlocks(img, 4, 3, 0);
    EXPECT_EQ(got.orient, std::vector<int>(12, 30));
    EXPECT_EQ(got.coherence, std::vector<int>(12, 0));
}

TEST(IdBlockOrient, VerticalStripesAreFullyCoherent) {
    TestImage img(64, 64);
    drawStripes(img, 0.0, 8.0, 100);
    const BlockResult got = runBlocks(img, 4, 4, 20);
    EXPECT_EQ(got.orient, std::vector<int>(16, 60));
    // With a gradient only along x, r is f * f / q and cannot fall below 65025, so it is capped at
    // 255.
    EXPECT_EQ(got.coherence, std::vector<int>(16, 255));
    // Energy below the floor gives no coherence, whatever the direction.
    const BlockResult weak = runBlocks(img, 4, 4, 255);
    EXPECT_EQ(weak.orient, std::vector<int>(16, 60));
    EXPECT_EQ(weak.coherence, std::vector<int>(16, 0));
}

TEST(IdBlockOrient, StripesAtKnownAngles) {
    for (double normal = 0.0; normal < 180.0; normal += 7.5) {
        TestImage img(128, 128);
        drawStripes(img, normal, 9.0, 100);
        const BlockResult got = runBlocks(img, 8, 8, 10);
        const int expected = ridgeSteps(normal);
        // Only inner blocks are checked, since their 3 x 3 windows are complete.
        for (int by = 1; by < 7; ++by) {
            for (int bx = 1; bx < 7; ++bx) {
                EXPECT_LE(orientDistance(got.orient[by * 8 + bx], expected), 1)
                    << "normal " << normal << " block " << bx << "," << by;
                EXPECT_GE(got.coherence[by * 8 + bx], 240);
            }
        }
    }
}

TEST(IdBlockOrient, RefusesBlocksBeyondTheImage) {
    TestImage img(32, 32, 50);
    TestImage orient(3, 2, 7);
    TestImage coherence(3, 2, 7);
    // Three blocks need 48 columns and the image has 32, so both outputs must keep their fill of
    // 7.
    IDComputeBlockedOrientImage(32, 32, img.rows(), 3, 2, orient.rows(), coherence.rows(), 0);
    EXPECT_EQ(orient.count(7), 6);
    EXPECT_EQ(coherence.count(7), 6);
}

TEST(IdBlockBadArea, CountsBlocksWithoutCoherentNeighbourhoods) {
    TestImage coherence(4, 3, 200);
    TestImage mask(4, 3, 9);
    // A block is coherent only above the threshold: 200 passes 199 but not 200. Good blocks leave
    // the mask as it was, so it still holds 9.
    EXPECT_EQ(IDComputeBlockedBadArea(4, 3, mask.rows(), coherence.rows(), 199), 0);
    EXPECT_EQ(mask.count(9), 12);
    EXPECT_EQ(IDComputeBlockedBadArea(4, 3, mask.rows(), coherence.rows(), 200), 12);
    EXPECT_EQ(mask.count(255), 12);

    TestImage one(1, 1, 50);
    TestImage oneMask(1, 1, 0);
    // The window of a lone block is that block, and half of 1 truncates to 0, so one coherent
    // block is enough.
    EXPECT_EQ(IDComputeBlockedBadArea(1, 1, oneMask.rows(), one.rows(), 49), 0);
    EXPECT_EQ(oneMask.at(0, 0), 0);
    EXPECT_EQ(IDComputeBlockedBadArea(1, 1, oneMask.rows(), one.rows(), 50), 1);
    EXPECT_EQ(oneMask.at(0, 0), 255);
}

TEST(IdBlockBadArea, MatchesItsWindowOracle) {
    TestImage coherence(9, 7);
    coherence.randomise(17);
    TestImage mask(9, 7, 3);
    int expectedBad = 0;
    std::vector<int> expected(63, 3);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const std::vector<int> v = windowValues(
                9, 7, x, y, 1, [&](int i, int k) { return coherence.at(i, k) > 128 ? 1 : 0; });
            int coherent = 0;
            for (int q : v) {
                coherent += q;
            }
            // A tie or less is bad: in a full window of nine, four coherent blocks fail and five
            // pass.
            if (coherent <= static_cast<int>(v.size()) / 2) {
                expected[y * 9 + x] = 255;
                ++expectedBad;
            }
        }
    }
    EXPECT_EQ(IDComputeBlockedBadArea(9, 7, mask.rows(), coherence.rows(), 128), expectedBad);
    EXPECT_EQ(std::vector<int>(mask.data(), mask.data() + 63), expected);
}

TEST(IdBlockAverage, MeanPixelSumOfUnmaskedBlocks) {
    TestImage img(40, 35);
    img.randomise(23);
    TestImage mask(2, 2, 0);
    mask.at(1, 0) = 255;
    int64_t sum = 0;
    // Pairs are block column, then row; the masked block (1, 0) is left out. The 8 columns and 3
    // rows beyond the whole blocks do not count.
    for (const auto& block : {std::make_pair(0, 0), std::make_pair(0, 1), std::make_pair(1, 1)}) {
        for (int y = 16 * block.second; y < 16 * block.second + 16; ++y) {
            for (int x = 16 * block.first; x < 16 * block.first + 16; ++x) {
                sum += img.at(x, y);
            }
        }
    }
    // The result is a pixel sum per block, not a mean grey value.
    EXPECT_EQ(IDcount_avg_delta(img.rows(), 40, 35, mask.rows()), sum / 3);
    mask.fill(0, 2, 0, 2, 255);
    // With no block left the result is 0 rather than a division by zero.
    EXPECT_EQ(IDcount_avg_delta(img.rows(), 40, 35, mask.rows()), 0);
}
