/*
 * Takes touches of shared prints with takeTouch and checks the sensor images against what the
 * print holds at that place. For geometry, the expected window is rebuilt from the print: rigidMap
 * or fingerPoint maps sensor cells to print points, resampledPrint averages the grey there, and
 * correlation compares it with the touch. Other tests fix all options but one through cleanAt, or
 * draw many seeds, to check pressure, coverage and the bounds of random placement. The rest cover
 * empty areas, refused requests and the table of sensors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "emulator/synthetic/Touch.h"
#include "unit/synthetic/synthetic_test_util.h"

namespace {

using fpsynth::Finger;
using fpsynth::PrintPoint;
using fpsynth::SensorGeometry;
using fpsynth::Touch;
using fpsynth::TouchOptions;
using fpsynth::TouchPlacement;
using synthtest::sharedFinger;

// Both are looked up before main starts and dereferenced unchecked, so these two types must stay
// in the table.
const SensorGeometry kWide = *fpsynth::sensorGeometry(29);
const SensorGeometry kSquare = *fpsynth::sensorGeometry(19);

// A clean touch at a chosen place: no noise, middle pressure, the whole sensor covered.
TouchOptions cleanAt(const TouchPlacement& placement, double distortion = 0.0) {
    TouchOptions options;
    options.placement = placement;
    // Equal limits leave the seed nothing to draw, so the pressure is the same for all seeds.
    options.pressureMin = options.pressureMax = 0.5;
    options.wholeCoverageShare = 1.0;
    options.distortion = distortion;
    options.noise = 0.0;
    return options;
}

// The whole print averaged over every sensor cell (3 x 3 points), each point mapped by `where`.
std::vector<double> resampledPrint(const Finger& finger, const SensorGeometry& sensor,
                                   const std::function<PrintPoint(double, double)>& where) {
    std::vector<double> cells;
    for (int row = 0; row < sensor.height; ++row) {
        for (int column = 0; column < sensor.width; ++column) {
            double sum = 0.0;
            // The offsets split a cell into thirds and sample the middle of each. A single sample
            // per cell would miss that a cell averages over its area.
            for (double dv : {-1.0 / 3, 0.0, 1.0 / 3}) {
                for (double du : {-1.0 / 3, 0.0, 1.0 / 3}) {
                    const PrintPoint p = where(column + du, row + dv);
                    // Points beyond the print read as 232, the grey of an empty sensor, so windows
                    // over the edge need no special case.
                    sum += synthtest::sampleGrey(finger.image, p.x, p.y);
                }
            }
            cells.push_back(sum / 9.0);
        }
    }
    return cells;
}

// The sensor's axes turned by `rotation` and scaled by the pitch, centred on (x, y).
std::function<PrintPoint(double, double)> rigidMap(const SensorGeometry& sensor,
                                                   const TouchPlacement& at) {
    // Sensor and placement are captured by copy, because the returned function outlives the
    // references passed in.
    return [sensor, at](double column, double row) {
        // Cells are counted from the middle of the sensor: with 120 columns the centre is 59.5,
        // between two cells. At pitch 1860 / 1024 and no rotation, column 119 lies 59.5 x 1.816,
        // about 108 print pixels, right of at.x.
        const double u = column - (sensor.width - 1) / 2.0;
        const double v = row - (sensor.height - 1) / 2.0;
        const double c = std::cos(at.rotation);
        const double s = std::sin(at.rotation);
        return PrintPoint{at.x + sensor.pitch * (u * c - v * s),
                          at.y + sensor.pitch * (u * s + v * c)};
    };
}

std::vector<double> asValues(const fpsynth::GreyImage& image) {
    return std::vector<double>(image.pixels.begin(), image.pixels.end());
}

// The test receives the grey level as an int. The image must not be empty, since its size is the
// divisor.
double shareOf(const fpsynth::GreyImage& image, const std::function<bool(int)>& test) {
    const auto count = std::count_if(image.pixels.begin(), image.pixels.end(), test);
    return static_cast<double>(count) / image.pixels.size();
}

TEST(SyntheticTouch, SameSeedsGiveTheSameBytesAndOtherSeedsOtherTouches) {
    const Finger& finger = sharedFinger(11);
    const std::optional<Touch> a = fpsynth::takeTouch(finger, 5, kWide);
    const std::optional<Touch> b = fpsynth::takeTouch(finger, 5, kWide);
    const std::optional<Touch> c = fpsynth::takeTouch(finger, 6, kWide);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->image.pixels, b->image.pixels);
    EXPECT_NE(a->image.pixels, c->image.pixels);
    EXPECT_NE(a->placement.x, c->placement.x);
    // Different bytes alone could come from noise; the low correlation shows that another part of
    // the print was touched.
    EXPECT_LT(synthtest::correlation(asValues(a->image), asValues(c->image)), 0.5);
}

TEST(SyntheticTouch, TouchOfAFixedSeedIsPinned) {
    const std::optional<Touch> touch = fpsynth::takeTouch(sharedFinger(11), 5, kWide);
    ASSERT_TRUE(touch);
    // The hash depends on the finger as well as on the touch. If the pinned print of seed 11 fails
    // too, the change began in the finger.
    EXPECT_EQ(synthtest::fnv1a(touch->image.pixels), 0x1d7763c45d56bcd8ull);
}

TEST(SyntheticTouch, WindowComesFromTheStatedPlacement) {
    const Finger& finger = sharedFinger(11);
    for (const SensorGeometry& sensor : {kWide, kSquare}) {
        for (double rotation : {-0.3, 0.0, 0.5}) {
            // Shifted away from the finger's own touch point, so that a touch ignoring the
            // requested placement would fail.
            const TouchPlacement at{finger.touchX + 10.0, finger.touchY - 20.0, rotation};
            const std::optional<Touch> touch = fpsynth::takeTouch(finger, 3, sensor, cleanAt(at));
            ASSERT_TRUE(touch);
            ASSERT_EQ(touch->image.width, sensor.width);
            ASSERT_EQ(touch->image.height, sensor.height);
            const std::vector<double> got = asValues(touch->image);
            EXPECT_GT(
                synthtest::correlation(got, resampledPrint(finger, sensor, rigidMap(sensor, at))),
                0.97)
                << sensor.width << " " << rotation;
            // Shows that the high correlation above is not cheap. Half a ridge period can put
            // ridges where valleys were, and a turn of 0.25 moves the ends of the wide sensor by
            // about 15 cells.
            const TouchPlacement wrong[] = {{at.x, at.y, rotation + 0.25},
                                            {at.x + 0.5 * finger.period, at.y, rotation},
                                            {at.x, at.y + 0.5 * finger.period, rotation}};
            for (const TouchPlacement& other : wrong) {
                EXPECT_LT(synthtest::correlation(
                              got, resampledPrint(finger, sensor, rigidMap(sensor, other))),
                          0.4)
                    << sensor.width << " " << rotation << " " << other.x << "," << other.y << ","
                    << other.rotation;
            }
        }
    }
}

TEST(SyntheticTouch, DistortedWindowFollowsItsFingerPoints) {
    const Finger& finger = sharedFinger(11);
    const TouchPlacement at{finger.touchX, finger.touchY, 0.2};
    constexpr double kBound = 5.0;
    for (uint64_t seed : {1ull, 2ull, 3ull}) {
        const std::optional<Touch> touch =
            fpsynth::takeTouch(finger, seed, kWide, cleanAt(at, kBound));
        ASSERT_TRUE(touch);
        // The middle of the sensor must stay where the placement puts it; distortion bends the
        // window around that point.
        const PrintPoint centre =
            fpsynth::fingerPoint(*touch, (kWide.width - 1) / 2.0, (kWide.height - 1) / 2.0);
        EXPECT_NEAR(centre.x, at.x, 1e-9);
        EXPECT_NEAR(centre.y, at.y, 1e-9);

        const auto rigid = rigidMap(kWide, at);
        double largest = 0.0;
        for (int row = 0; row < kWide.height; ++row) {
            for (int column = 0; column < kWide.width; ++column) {
                const PrintPoint bent = fpsynth::fingerPoint(*touch, column, row);
                const PrintPoint straight = rigid(column, row);
                largest = std::max(largest, std::hypot(bent.x - straight.x, bent.y - straight.y));
            }
        }
        // The lower limit proves that the distortion does something, the upper one that it stays
        // within the requested number of print pixels at all cells.
        EXPECT_GT(largest, 0.5) << seed;
        EXPECT_LE(largest, kBound) << seed;

        const std::vector<double> got = asValues(touch->image);
        const double followed = synthtest::correlation(
            got, resampledPrint(finger, kWide, [&](double column, double row) {
                return fpsynth::fingerPoint(*touch, column, row);
            }));
        EXPECT_GT(followed, 0.97) << seed;
        // Following the bent points must explain the image better than the straight window does.
        // Otherwise fingerPoint could report a distortion that was never applied to the pixels.
        EXPECT_GT(followed, synthtest::correlation(got, resampledPrint(finger, kWide, rigid)))
            << seed;
    }
}

TEST(SyntheticTouch, DrawnTouchesStayWithinTheirBounds) {
    const Finger& finger = sharedFinger(11);
    TouchOptions options;
    options.spread = 30.0;
    options.maxRotation = 0.2;
    options.pressureMin = 0.4;
    options.pressureMax = 0.6;
    double farthest = 0.0;
    double turned = 0.0;
    for (uint64_t seed = 0; seed < 60; ++seed) {
        const std::optional<Touch> touch = fpsynth::takeTouch(finger, seed, kSquare, options);
        ASSERT_TRUE(touch);
        const double distance =
            std::hypot(touch->placement.x - finger.touchX, touch->placement.y - finger.touchY);
        // The spread bounds the straight distance, not each axis: with 30, an offset of (25, 25)
        // is about 35 away and would fail.
        EXPECT_LE(distance, options.spread);
        EXPECT_LE(std::fabs(touch->placement.rotation), options.maxRotation);
        EXPECT_GE(touch->pressure, options.pressureMin);
        EXPECT_LE(touch->pressure, options.pressureMax);
        EXPECT_DOUBLE_EQ(touch->pitch, kSquare.pitch);
        farthest = std::max(farthest, distance);
        turned = std::max(turned, std::fabs(touch->placement.rotation));
    }
    // Bounds alone would also pass if all touches landed on one spot, so some of the 60 must go
    // beyond 21 pixels and 0.14 radians.
    EXPECT_GT(farthest, 0.7 * options.spread);
    EXPECT_GT(turned, 0.7 * options.maxRotation);
}

TEST(SyntheticTouch, CoverageLeavesTheRequestedShareOfTheSensor) {
    const Finger& finger = sharedFinger(12);
    for (double coverage : {0.3, 0.5, 0.8, 1.0}) {
        for (uint64_t seed : {1ull, 2ull}) {
            TouchOptions options = cleanAt({finger.touchX, finger.touchY, 0.0});
            // No touch may cover the whole sensor by chance here, or the coverage set on the next
            // line would not apply.
            options.wholeCoverageShare = 0.0;
            options.coverageMin = options.coverageMax = coverage;
            const std::optional<Touch> touch = fpsynth::takeTouch(finger, seed, kWide, options);
            ASSERT_TRUE(touch);
            EXPECT_NEAR(touch->coverage, coverage, 0.05) << coverage;
            // Without noise the empty sensor reads above every valley of the finger.
            const double empty = shareOf(touch->image, [](int v) { return v >= 226; });
            // Counts the empty cells in the image itself, so the reported coverage is checked
            // against the pixels: at 0.3, about 0.7 of the sensor must be empty.
            EXPECT_NEAR(empty, 1.0 - coverage, 0.08) << coverage << " seed " << seed;
        }
    }
}

TEST(SyntheticTouch, HarderPressureWidensAndDarkensRidges) {
    const Finger& finger = sharedFinger(12);
    double lastDarkShare = 0.0;
    // One above the lightest grey, so the first pressure passes this comparison whatever its image
    // holds.
    int lastDarkest = 256;
    for (double pressure : {0.1, 0.5, 0.9}) {
        // Placement and seed are the same for all three pressures, so the differences come from
        // the pressure alone.
        TouchOptions options = cleanAt({finger.touchX, finger.touchY, 0.1});
        options.pressureMin = options.pressureMax = pressure;
        const std::optional<Touch> touch = fpsynth::takeTouch(finger, 4, kSquare, options);
        ASSERT_TRUE(touch);
        EXPECT_DOUBLE_EQ(touch->pressure, pressure);
        const double darkShare = shareOf(touch->image, [](int v) { return v < 128; });
        std::vector<uint8_t> sorted = touch->image.pixels;
        std::sort(sorted.begin(), sorted.end());
        // The level at the darkest twentieth, element 131 of 2622, rather than the minimum, which
        // a single pixel could decide.
        const int darkest = sorted[sorted.size() / 20];
        EXPECT_GT(darkShare, lastDarkShare + 0.05) << pressure;
        EXPECT_LT(darkest, lastDarkest) << pressure;
        lastDarkShare = darkShare;
        lastDarkest = darkest;
    }
}

TEST(SyntheticTouch, TouchOfAnEmptyAreaIsBackground) {
    const Finger& finger = sharedFinger(12);
    // One place in the print's empty corner and two far outside its image. Being off the print is
    // no reason for refusal: the touch succeeds and shows an empty sensor.
    const TouchPlacement empty[] = {{12.0, 12.0, 0.0}, {-400.0, -400.0, 0.3}, {5000.0, 40.0, 0.0}};
    for (const TouchPlacement& at : empty) {
        TouchOptions options;
        options.placement = at;
        options.noise = 4.0;
        const std::optional<Touch> touch = fpsynth::takeTouch(finger, 9, kWide, options);
        ASSERT_TRUE(touch);
        EXPECT_LT(touch->coverage, 0.01);
        // The noise's offset and spread: within four of its deviations of the empty grey.
        EXPECT_GT(shareOf(touch->image, [](int v) { return std::abs(v - 232) <= 20; }), 0.97);
    }
}

TEST(SyntheticTouch, RefusesRequestsOutOfRange) {
    const Finger& finger = sharedFinger(12);
    // Each entry spoils one setting of a request that is otherwise left at its defaults. A
    // pressure of 0.9 is accepted elsewhere when both limits have it, so the pressureMin case
    // relies on the default maximum being lower.
    const std::function<void(SensorGeometry&, TouchOptions&)> cases[] = {
        [](SensorGeometry& s, TouchOptions&) { s.width = 0; },
        [](SensorGeometry& s, TouchOptions&) { s.height = 1025; },
        [](SensorGeometry& s, TouchOptions&) { s.pitch = 0.0; },
        [](SensorGeometry& s, TouchOptions&) { s.pitch = 17.0; },
        [](SensorGeometry&, TouchOptions& o) { o.pressureMin = 0.9; },
        [](SensorGeometry&, TouchOptions& o) { o.pressureMax = 1.5; },
        [](SensorGeometry&, TouchOptions& o) { o.coverageMin = 0.0; },
        [](SensorGeometry&, TouchOptions& o) { o.coverageMax = 1.1; },
        [](SensorGeometry&, TouchOptions& o) { o.wholeCoverageShare = -0.1; },
        [](SensorGeometry&, TouchOptions& o) { o.spread = -1.0; },
        [](SensorGeometry&, TouchOptions& o) { o.maxRotation = -0.1; },
        [](SensorGeometry&, TouchOptions& o) { o.distortion = -1.0; },
        [](SensorGeometry&, TouchOptions& o) { o.noise = -1.0; },
        [](SensorGeometry&, TouchOptions& o) { o.spread = std::nan(""); },
        [](SensorGeometry&, TouchOptions& o) { o.maxRotation = HUGE_VAL; },
        [](SensorGeometry&, TouchOptions& o) {
            // NaN compares false with everything, so a plain check for values below or above a
            // limit would let it through.
            o.placement = TouchPlacement{std::nan(""), 0, 0};
        },
        [](SensorGeometry&, TouchOptions& o) {
            o.placement = TouchPlacement{0, 0, HUGE_VAL};
        },
    };
    int index = 0;
    for (const auto& spoil : cases) {
        // Fresh copies for each case, so that one spoiled value does not carry over and hide a
        // missing check in the next.
        SensorGeometry sensor = kSquare;
        TouchOptions options;
        spoil(sensor, options);
        EXPECT_FALSE(fpsynth::takeTouch(finger, 1, sensor, options)) << "case " << index;
        ++index;
    }
    EXPECT_FALSE(fpsynth::takeTouch(Finger{}, 1, kSquare));
    // Works on a copy, as the shared finger is const and used by other tests. One missing skin
    // value is enough: the size must match, not merely be nonzero.
    Finger cut = finger;
    cut.skin.pop_back();
    EXPECT_FALSE(fpsynth::takeTouch(cut, 1, kSquare));
}

TEST(SyntheticSensorTable, KnowsTheTwoMatchOnHostSensors) {
    struct Case {
        int type;
        int width;
        int height;
        double pitch;
    };
    // The pitches are 1.875 and 1.81640625 print pixels per cell; both fractions are exact in
    // binary.
    for (const Case& c : {Case{19, 57, 46, 1920 / 1024.0}, Case{29, 120, 25, 1860 / 1024.0}}) {
        const std::optional<SensorGeometry> geometry = fpsynth::sensorGeometry(c.type);
        ASSERT_TRUE(geometry) << c.type;
        EXPECT_EQ(geometry->width, c.width);
        EXPECT_EQ(geometry->height, c.height);
        EXPECT_DOUBLE_EQ(geometry->pitch, c.pitch);
    }
    // The direct neighbours 18, 20 and 30 show that a type must match exactly and is not rounded
    // to the nearest known sensor.
    for (int other : {0, 5, 18, 20, 30, -1}) {
        EXPECT_FALSE(fpsynth::sensorGeometry(other)) << other;
    }
}

}  // namespace
