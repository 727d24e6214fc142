/*
 * Checks the per-pixel orientation and coherence, and the marking of areas where too few
 * neighbours are coherent. The oracles visit each window pixel by pixel and must match exactly, so
 * their integer roundings, shifts and truncations are part of the definition and cannot be tidied
 * up on one side alone. Orientation and coherence images come out of the first step and go into
 * the second, which adds a flag to the orientation bytes in place. Striped images with known
 * angles check the result independently of the oracle's arithmetic.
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

struct PixelResult {
    std::vector<int> orient;
    std::vector<int> coherence;
};

// Window sums of the inner pixels' moments, gathered pixel by pixel.
PixelResult pixelOracle(const TestImage& img, int r, int minEnergy) {
    const int w = img.width();
    const int h = img.height();
    const int64_t n = int64_t{2 * r + 1} * (2 * r + 1);
    PixelResult res;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            PixelMoments s{0, 0, 0};
            for (int k = std::max(1, y - r); k <= std::min(h - 2, y + r); ++k) {
                // The window is cut to the inner pixels, yet n stays the size of the full window.
                // At 0,0 with r = 1 only pixel 1,1 contributes, and its moments are still divided
                // by 9.
                for (int i = std::max(1, x - r); i <= std::min(w - 2, x + r); ++i) {
                    const PixelMoments g = gradientAt(img, i, k);
                    s.xx += g.xx;
                    s.yy += g.yy;
                    s.xy += g.xy;
                }
            }
            const int64_t u = (s.xx + n / 2) / n;
            const int64_t v = (s.yy + n / 2) / n;
            // Adding n / 2 rounds positive sums to the nearest value, but division truncates
            // towards zero, so negative sums behave differently: with n = 9, 14 gives 2 and -14
            // gives -1.
            const int64_t m = (s.xy + n / 2) / n;
            res.orient.push_back(
                IDQuantizeOrient(static_cast<int>(u), static_cast<int>(v), static_cast<int>(m)));
            const int64_t a = u / 36;
            const int64_t b = v / 36;
            const int64_t e = m / 36;
            const int64_t f = (a >> 2) + (b >> 2);
            // 65025 is 255 squared and sets the scale of the coherence. q is 0 while f is below
            // 255, so that case must be caught before the division. Truncating q can push a result
            // past the scale: f = 1000 gives q = 15 and at most 66666.
            const int64_t q = f * f / 65025;
            res.coherence.push_back(
                a + b < minEnergy * minEnergy || q == 0
                    ? 0
                    : static_cast<int>((((a >> 2) - (b >> 2)) * ((a >> 2) - (b >> 2)) +
                                        4 * (e >> 2) * (e >> 2)) /
                                       q));
        }
    }
    return res;
}

PixelResult runPixels(const TestImage& img, int r, int minEnergy) {
    const int w = img.width();
    const int h = img.height();
    // 200 is not an orientation step, so a pixel that the call skipped would show up in the
    // comparison.
    TestImage orient(w, h, 200);
    IdIntImage coherence(w, h);
    IDComputeOrientImage(w, h, img.rows(), orient.rows(), coherence.rows(), r,
                         static_cast<uint8_t>(minEnergy));
    PixelResult res;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            res.orient.push_back(orient.at(x, y));
            res.coherence.push_back(coherence.at(x, y));
        }
    }
    return res;
}

}  // namespace

TEST(IdPixelOrient, MatchesItsWindowOracle) {
    struct Case {
        int w, h, r, minEnergy;
    };
    // The 2 x 2 image has no inner pixels at all, and radius 30 makes the window larger than the
    // whole 12 x 11 image.
    for (const Case& c : {Case{23, 17, 1, 0}, Case{23, 17, 2, 10}, Case{30, 9, 4, 3},
                          Case{5, 40, 7, 0}, Case{2, 2, 1, 0}, Case{12, 11, 30, 1}}) {
        TestImage img(c.w, c.h);
        img.randomise(static_cast<unsigned>(c.w * 13 + c.r));
        for (int y = 0; y < c.h; y += 2) {
            for (int x = 0; x < c.w / 2; ++x) {
                img.at(x, y) = static_cast<unsigned char>(x % 4 < 2 ? 240 : 10);
            }
        }
        const PixelResult expected = pixelOracle(img, c.r, c.minEnergy);
        const PixelResult got = runPixels(img, c.r, c.minEnergy);
        EXPECT_EQ(got.orient, expected.orient) << c.w << " x " << c.h << " radius " << c.r;
        EXPECT_EQ(got.coherence, expected.coherence) << c.w << " x " << c.h << " radius " << c.r;
    }
}

TEST(IdPixelOrient, UniformImageHasNoDirectionAndEveryPixelIsBad) {
    TestImage img(20, 14, 90);
    const PixelResult got = runPixels(img, 2, 0);
    // All moments are 0, for which the quantiser gives step 30. With a minimum energy of 0 the
    // energy test does not reject the pixel, so the coherence is 0 only because q is.
    EXPECT_EQ(got.orient, std::vector<int>(280, 30));
    EXPECT_EQ(got.coherence, std::vector<int>(280, 0));

    TestImage orient(20, 14, 30);
    IdIntImage coherence(20, 14);
    // A coherence of 0 is not above the limit of 0, so every pixel is marked. With no good pixel
    // left the mean is reported as 0, and the flag is added without losing step 30.
    EXPECT_EQ(IDComputeBadArea(20, 14, orient.rows(), coherence.rows(), 2, 0), 0);
    EXPECT_EQ(orient.count(30 | kIdBadPixel), 280);
}

TEST(IdPixelOrient, StripesAtKnownAngles) {
    for (double normal = 0.0; normal < 180.0; normal += 7.5) {
        TestImage img(48, 48);
        drawStripes(img, normal, 9.0, 100);
        TestImage orient(48, 48);
        IdIntImage coherence(48, 48);
        IDComputeOrientImage(48, 48, img.rows(), orient.rows(), coherence.rows(), 6, 10);
        const int expected = ridgeSteps(normal);
        // The margin of 8 holds the radius of 6 and one more pixel for the gradient, so no window
        // sampled here is cut off.
        for (int y = 8; y < 40; y += 3) {
            for (int x = 8; x < 40; x += 3) {
                EXPECT_LE(orientDistance(orient.at(x, y), expected), 1)
                    << "normal " << normal << " at " << x << "," << y;
                EXPECT_GE(coherence.at(x, y), 50000);
            }
        }
    }
}

TEST(IdPixelOrient, CoherenceImageIsOptional) {
    TestImage img(16, 16);
    drawStripes(img, 30.0, 7.0, 90);
    TestImage orient(16, 16);
    IDComputeOrientImage(16, 16, img.rows(), orient.rows(), nullptr, 2, 5);
    // runPixels makes the same call with a coherence image, so leaving that image out must not
    // change a single orientation.
    EXPECT_EQ(orient.pixels(), [&] {
        std::vector<unsigned char> v;
        for (int o : runPixels(img, 2, 5).orient) {
            v.push_back(static_cast<unsigned char>(o));
        }
        return v;
    }());
}

TEST(IdBadArea, MatchesItsWindowOracle) {
    for (const int r : {0, 1, 3}) {
        const int w = 15;
        const int h = 11;
        IdIntImage coherence(w, h);
        std::mt19937 gen(static_cast<unsigned>(r + 40));
        for (int i = 0; i < w * h; ++i) {
            // Indexing the first row up to w * h relies on the rows lying one after another in
            // memory.
            coherence.rows()[0][i] = static_cast<int32_t>(gen() % 70000);
        }
        TestImage orient(w, h);
        orient.randomise(9, 0, 119);
        const std::vector<unsigned char> before = orient.pixels();
        int64_t goodSum = 0;
        int64_t good = 0;
        std::vector<unsigned char> expected = before;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::vector<int> v = windowValues(w, h, x, y, r, [&](int i, int k) {
                    return coherence.at(i, k) > 30000 ? 1 : 0;
                });
                int coherent = 0;
                for (int q : v) {
                    coherent += q;
                }
                // Exactly half is not enough: a window of 9 values needs 5 coherent ones and a
                // window of 4 needs 3. At radius 0 the pixel decides for itself.
                if (coherent > static_cast<int>(v.size()) / 2) {
                    goodSum += coherence.at(x, y);
                    ++good;
                } else {
                    expected[y * w + x] |= kIdBadPixel;
                }
            }
        }
        // The return value is the truncated mean of the good pixels' own coherence, not of their
        // windows.
        EXPECT_EQ(IDComputeBadArea(w, h, orient.rows(), coherence.rows(), r, 30000),
                  good == 0 ? 0 : goodSum / good);
        EXPECT_EQ(orient.pixels(), expected);
    }
}
