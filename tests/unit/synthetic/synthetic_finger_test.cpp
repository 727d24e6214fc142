/*
 * Grows prints from fixed seeds and measures the result: ridge ends and forks, ridge spacing, grey
 * levels, the turn of the ridges around singular points, and repeatability. Prints taken from
 * sharedFinger are kept for the whole run of the binary and are const, so tests share them and can
 * run in any order. Where a fresh print or a refusal is needed, makeFinger is called directly and
 * its optional is checked. wellInside and nearSingularPoint choose where to measure, so that the
 * faded rim and sharply curved ridges do not spoil the statistics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "emulator/synthetic/Finger.h"
#include "unit/synthetic/synthetic_test_util.h"

namespace {

using fpsynth::Finger;
using fpsynth::FingerOptions;
using fpsynth::PatternClass;
using fpsynth::SingularPoint;
using synthtest::sharedFinger;

// Distance from the finger's touch point in units of the print's size: the tests look at the
// middle of the print, away from its fading outline.
bool wellInside(const Finger& finger, int x, int y) {
    // An ellipse around the image's centre, with half axes of 0.32 of the width and 0.34 of the
    // height. In a 400 x 500 print they are 128 and 170 pixels: (320, 250) is inside, as 120 / 128
    // is below 1, and (330, 250) is outside.
    const double dx = (x - finger.image.width / 2.0) / (0.32 * finger.image.width);
    const double dy = (y - finger.image.height / 2.0) / (0.34 * finger.image.height);
    return dx * dx + dy * dy < 1.0;
}

bool nearSingularPoint(const Finger& finger, int x, int y, double distance) {
    // With no singular points this is false everywhere, so such a print has no area left out.
    return std::any_of(
        finger.singularPoints.begin(), finger.singularPoints.end(),
        [&](const SingularPoint& p) { return std::hypot(p.x - x, p.y - y) < distance; });
}

// Ridge pixels (ridge strength above 0) thinned to lines one pixel wide (Zhang and Suen).
std::vector<uint8_t> ridgeSkeleton(const Finger& finger) {
    const int width = finger.image.width;
    const int height = finger.image.height;
    std::vector<uint8_t> on(finger.ridges.size());
    for (size_t i = 0; i < on.size(); ++i) {
        on[i] = finger.ridges[i] > 0.0f ? 1 : 0;
    }
    auto at = [&](int x, int y) { return on[static_cast<size_t>(y) * width + x]; };
    bool changed = true;
    // A round peels one layer from both sides of a ridge. The loop ends after a round in which
    // neither pass removed a pixel.
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            // Removals wait until the scan is over, so that all decisions of a pass see the same
            // picture. Clearing at once would let the scan order eat a ridge away from one side.
            std::vector<size_t> clear;
            // The outermost pixels are skipped because they lack some of the eight neighbours.
            // They are never cleared.
            for (int y = 1; y < height - 1; ++y) {
                for (int x = 1; x < width - 1; ++x) {
                    if (!at(x, y)) {
                        continue;
                    }
                    // Neighbours clockwise from the one above: p[0] is above, p[2] right, p[4]
                    // below, p[6] left. The tests below depend on this order.
                    const int p[8] = {at(x, y - 1),     at(x + 1, y - 1), at(x + 1, y),
                                      at(x + 1, y + 1), at(x, y + 1),     at(x - 1, y + 1),
                                      at(x - 1, y),     at(x - 1, y - 1)};
                    int neighbours = 0;
                    int rises = 0;
                    for (int k = 0; k < 8; ++k) {
                        neighbours += p[k];
                        // Counts steps from off to on around the ring. Exactly one means the
                        // neighbours that are on form a single run, so removing the pixel cannot
                        // cut a line in two.
                        rises += !p[k] && p[(k + 1) % 8] ? 1 : 0;
                    }
                    // Pass 0 takes pixels open to the right or below, or to both above and left;
                    // pass 1 takes the opposite sides. With both sides in one pass, a ridge two
                    // pixels wide could vanish whole.
                    const bool side = pass == 0
                                          ? !(p[0] && p[2] && p[4]) && !(p[2] && p[4] && p[6])
                                          : !(p[0] && p[2] && p[6]) && !(p[0] && p[4] && p[6]);
                    // Fewer than two neighbours is the end of a line, which must stay or lines
                    // would shrink from their ends. More than six is still the interior of a
                    // ridge.
                    if (neighbours >= 2 && neighbours <= 6 && rises == 1 && side) {
                        clear.push_back(static_cast<size_t>(y) * width + x);
                    }
                }
            }
            for (size_t i : clear) {
                on[i] = 0;
            }
            changed = changed || !clear.empty();
        }
    }
    return on;
}

TEST(SyntheticFinger, RidgesEndAndFork) {
    const Finger& finger = sharedFinger(13);
    const std::vector<uint8_t> skeleton = ridgeSkeleton(finger);
    const int width = finger.image.width;
    auto at = [&](int x, int y) { return skeleton[static_cast<size_t>(y) * width + x]; };
    int endings = 0;
    int forks = 0;
    for (int y = 1; y < finger.image.height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            if (!at(x, y) || !wellInside(finger, x, y)) {
                continue;
            }
            const int p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                              at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
            int crossings = 0;
            for (int k = 0; k < 8; ++k) {
                // Counts changes in both directions, so the sum is even: 2 for a line's end, 4 for
                // a line passing through, 6 for three branches meeting. Neighbours above, lower
                // right and lower left, for instance, give 6.
                crossings += p[k] != p[(k + 1) % 8] ? 1 : 0;
            }
            endings += crossings == 2 ? 1 : 0;
            forks += crossings == 6 ? 1 : 0;
        }
    }
    RecordProperty("endings", endings);
    RecordProperty("forks", forks);
    EXPECT_GE(endings, 10);
    EXPECT_GE(forks, 10);
    // The upper limit catches ridges broken into fragments or speckle, which would pass the two
    // lower limits easily.
    EXPECT_LE(endings + forks, 300);
}

TEST(SyntheticFinger, SameSeedGivesTheSameBytesAndOtherSeedsOtherPrints) {
    const Finger& first = sharedFinger(11);
    // Grown anew on purpose: a second sharedFinger(11) would return the stored object, and the
    // print would be compared with itself.
    const std::optional<Finger> again = fpsynth::makeFinger(11);
    ASSERT_TRUE(again);
    EXPECT_EQ(first.image.pixels, again->image.pixels);
    EXPECT_EQ(first.ridges, again->ridges);
    EXPECT_EQ(first.skin, again->skin);

    // The second seed has its top bit set, so it does not fit in 32 bits or in a signed 64-bit
    // integer.
    for (uint64_t other : {12ull, 0x8000000000000011ull}) {
        const Finger& different = sharedFinger(other);
        size_t differing = 0;
        for (size_t i = 0; i < first.image.pixels.size(); ++i) {
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap.
            differing += std::abs(first.image.pixels[i] - different.image.pixels[i]) > 40 ? 1 : 0;
        }
        EXPECT_GT(differing, first.image.pixels.size() / 5) << other;
    }
}

// The same bytes on every machine and build: these change only when the generator does, and
// then the stored prints of the benchmarks change with them.
TEST(SyntheticFinger, PrintOfAFixedSeedIsPinned) {
    // The hash covers the grey pixels alone; a change confined to ridges or skin does not show
    // here.
    EXPECT_EQ(synthtest::fnv1a(sharedFinger(11).image.pixels), 0xbd7a2fb46bcd5f7aull);
}

TEST(SyntheticFinger, RefusesSizesOutOfRange) {
    // The first two cases break one side each, so width and height must both be checked.
    const FingerOptions cases[] = {{fpsynth::kMinFingerSide - 1, 500, PatternClass::Any},
                                   {400, fpsynth::kMaxFingerSide + 1, PatternClass::Any},
                                   {0, 0, PatternClass::Any},
                                   {-400, 500, PatternClass::Any}};
    for (const FingerOptions& options : cases) {
        EXPECT_FALSE(fpsynth::makeFinger(1, options)) << options.width << "x" << options.height;
    }
    // The lower limit itself is allowed, for both sides at once.
    EXPECT_TRUE(fpsynth::makeFinger(
        1, {fpsynth::kMinFingerSide, fpsynth::kMinFingerSide, PatternClass::Whorl}));
}

TEST(SyntheticFinger, RidgePeriodLiesInTheBandOfRealPrints) {
    for (uint64_t seed : {11ull, 12ull, 13ull}) {
        const Finger& finger = sharedFinger(seed);
        std::vector<double> periods;
        for (int y = 0; y < finger.image.height; y += 24) {
            for (int x = 0; x < finger.image.width; x += 24) {
                // Close to a singular point the ridges curve too much for periodAround, which
                // measures along one straight line of 48 pixels.
                if (wellInside(finger, x, y) && !nearSingularPoint(finger, x, y, 45.0)) {
                    // Where the profile crosses its mean fewer than twice this yields 1e9. The
                    // median tolerates a few of those, and they count as outside the band.
                    periods.push_back(synthtest::periodAround(finger.image, x, y, 24));
                }
            }
        }
        // Also guards the median below, which would index an empty vector.
        ASSERT_GT(periods.size(), 60u);
        std::sort(periods.begin(), periods.end());
        const double median = periods[periods.size() / 2];
        const size_t inBand = std::count_if(periods.begin(), periods.end(),
                                            [](double p) { return p >= 6.0 && p <= 14.0; });
        EXPECT_GE(median, 7.5) << seed;
        EXPECT_LE(median, 12.0) << seed;
        EXPECT_NEAR(median, finger.period, 1.0) << seed;
        EXPECT_GT(inBand, periods.size() * 9 / 10) << seed;
    }
}

TEST(SyntheticFinger, GreyLevelsSeparateRidgesValleysAndBackground) {
    const Finger& finger = sharedFinger(12);
    std::vector<int> inside;
    for (int y = 0; y < finger.image.height; ++y) {
        for (int x = 0; x < finger.image.width; ++x) {
            if (wellInside(finger, x, y)) {
                inside.push_back(finger.image.at(x, y));
            }
        }
    }
    std::sort(inside.begin(), inside.end());
    // Ridges dark, valleys light, about half of each.
    EXPECT_LT(inside[inside.size() / 5], 110);
    // Sorted values serve as percentiles: of 1000 pixels, inside[800] above 180 means that at
    // least 200 are lighter than 180.
    EXPECT_GT(inside[inside.size() * 4 / 5], 180);
    const size_t dark = std::count_if(inside.begin(), inside.end(), [](int v) { return v < 128; });
    EXPECT_GT(dark, inside.size() / 4);
    EXPECT_LT(dark, inside.size() * 3 / 4);
    // The corners are empty sensor.
    for (int v : {finger.image.at(2, 2), finger.image.at(finger.image.width - 3, 2),
                  finger.image.at(2, finger.image.height - 3)}) {
        EXPECT_GT(v, 215);
    }
}

// Around a core the ridges turn by half a turn one way, around a delta the other way; the
// directions are measured on the print itself.
TEST(SyntheticFinger, RidgesTurnAroundTheStatedSingularPoints) {
    for (PatternClass pattern :
         {PatternClass::LeftLoop, PatternClass::RightLoop, PatternClass::TentedArch}) {
        const Finger& finger = sharedFinger(21, pattern);
        ASSERT_EQ(finger.pattern, pattern);
        ASSERT_EQ(finger.singularPoints.size(), 2u);
        for (const SingularPoint& point : finger.singularPoints) {
            // A direction without an arrow repeats after half a turn, so a single point can
            // account for a turn of pi, not just 2 pi.
            const double expected = point.kind == SingularPoint::Kind::Core ? M_PI : -M_PI;
            // The circle must hold one point alone: with core and delta both inside, pi and -pi
            // would cancel to 0. The tented arch gets the smaller circle.
            const double radius = pattern == PatternClass::TentedArch ? 12.0 : 22.0;
            EXPECT_NEAR(synthtest::ridgeTurnAround(finger.image, point.x, point.y, radius),
                        expected, 0.5)
                << fpsynth::patternName(pattern) << " at " << point.x << "," << point.y;
        }
    }
    const Finger& whorl = sharedFinger(21, PatternClass::Whorl);
    ASSERT_EQ(whorl.singularPoints.size(), 4u);
    const SingularPoint& a = whorl.singularPoints[0];
    const SingularPoint& b = whorl.singularPoints[1];
    // A circle around the middle of the first two points takes in both, and their half turns add
    // up to a full one. This and the loop below rely on the cores being listed before the deltas.
    EXPECT_NEAR(synthtest::ridgeTurnAround(whorl.image, (a.x + b.x) / 2, (a.y + b.y) / 2, 45.0),
                2 * M_PI, 0.5);
    for (size_t i = 2; i < 4; ++i) {
        const SingularPoint& delta = whorl.singularPoints[i];
        EXPECT_NEAR(synthtest::ridgeTurnAround(whorl.image, delta.x, delta.y, 22.0), -M_PI, 0.5);
    }
    const Finger& arch = sharedFinger(21, PatternClass::Arch);
    EXPECT_TRUE(arch.singularPoints.empty());
    EXPECT_NEAR(synthtest::ridgeTurnAround(arch.image, arch.touchX, arch.touchY, 60.0), 0.0, 0.5);
}

}  // namespace
