/*
 * Runs g3_extract on synthetic ridge images and checks both the feature set it returns and the
 * stages that feed it. The tests build a TestImage from sensorTouch, take the settings from
 * optionFor and call the extract helper, whose result code has to be checked before its set is
 * used. Early tests pin down sizes, quality, border extension, maps, refusals and ownership for
 * single images. The last part extracts two touches of the same finger at a known shift and adds
 * up in Agreement how many keypoints reappear and how close their descriptors are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/img_util.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/feature_set_util.h"
#include "tests/unit/algorithm/img_test_util.h"
#include "tests/unit/algorithm/option_test_util.h"
#include "tests/unit/algorithm/ridge_test_util.h"

namespace {

using feature_util::Set;

// The type only selects the option set; width and height are the raw image size in pixels, before
// any extension or resampling.
struct Sensor {
    uint32_t type;
    int width;
    int height;
};
constexpr Sensor kRA520{19, 57, 46};
constexpr Sensor kDU528{29, 120, 25};

// A marker that is compared and never dereferenced. Being neither null nor a plausible result, it
// shows up a failing call that writes anything to its output, even a null.
g3_features* const kUntouched = reinterpret_cast<g3_features*>(0x1234);

struct PipelineOutcome {
    int rc;
    Set set;
};

// Besides running the extraction, this checks on each failure that the output pointer was left
// alone. The set is null whenever rc is not 0, so callers must test rc before they dereference it.
PipelineOutcome extract(const TestImage& image, const g3_option* o) {
    g3_features* out = kUntouched;
    const int rc = g3_extract(image.rows(), image.width(), image.height(), &out, o);
    if (rc != 0) {
        EXPECT_EQ(out, kUntouched);
        return {rc, nullptr};
    }
    return {rc, Set(out)};
}

// Builds a new RidgeFinger on each call, so two touches of one finger are linked by the finger
// number alone, while shift and noise can differ between them.
std::vector<unsigned char> sensorTouch(const Sensor& s, unsigned finger, double dx, double dy,
                                       unsigned noise) {
    return RidgeFinger(finger).touch(s.width, s.height, dx, dy, noise, 3);
}

TEST(ExtractPipeline, RA520TouchesAreResampledAndRatedByTheirBlocks) {
    const Option o = optionFor(kRA520.type);
    const TestImage image(57, 46, sensorTouch(kRA520, 1, 0, 0, 1));
    // The expected quality comes from running the network directly on the raw 57 x 46 image, so
    // the comparison below also shows that the extractor rates the touch before resampling it.
    const int quality = MLfinger_detect_three_type_16(
        image.data(), 57, 46, 3, 2,
        dl_weights{VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values}, nullptr);
    const std::vector<unsigned char> before = image.pixels();
    const PipelineOutcome r = extract(image, o.get());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(image.pixels(), before);  // every stage before resampling only reads
    EXPECT_EQ(r.set->width, 107);
    EXPECT_EQ(r.set->height, 86);
    // The map sizes here and in the DU528 test agree with (size - 16) / 4 rounded down: (107 - 16)
    // / 4 gives 22 and (86 - 16) / 4 gives 17.
    EXPECT_EQ(r.set->map_width, 22);
    EXPECT_EQ(r.set->map_height, 17);
    EXPECT_EQ(r.set->quality, quality);
    EXPECT_GT(quality, 50);
    EXPECT_EQ(r.set->descriptor_type, 3);
    EXPECT_EQ(r.set->partial_map, nullptr);
    EXPECT_EQ(r.set->uniqueness_map, nullptr);
    EXPECT_EQ(r.set->image, nullptr);
    for (int i = 0; i < r.set->point_count; ++i) {
        const g3_feature_point& p = r.set->points[i];
        EXPECT_GE(p.angle, 0);
        EXPECT_LT(p.angle, 360);
        // Found inside the scan border of 11, moved at most a pixel by the
        // refinement, which drops what lands 10 pixels or less before the far edges
        // (the rounded position may reach the limit).
        EXPECT_GE(p.x, 10);
        EXPECT_LE(p.x, 107 - 10);
        EXPECT_GE(p.y, 10);
        EXPECT_LE(p.y, 86 - 10);
        EXPECT_LE(p.response, 8191);
    }
}

TEST(ExtractPipeline, DU528TouchesAreExtendedResampledAndMapped) {
    const Option o = optionFor(kDU528.type);
    const TestImage image(120, 25, sensorTouch(kDU528, 2, 0, 0, 1));
    uint32_t dark = 0;
    // The dark share is measured on the raw 120 x 25 image, without the added rows, and the
    // expected quality is 100 minus that percentage.
    ASSERT_EQ(
        img_util::count_dark_percentage_bias(nullptr, image.rows(), 120, 25, 3, 128, 10, 2, &dark),
        0);
    const PipelineOutcome r = extract(image, o.get());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.set->width, 218);
    // The height includes the rows added before resampling: 25 + 2 * 3 = 31, and 31 * 218 / 120 is
    // about 56.
    EXPECT_EQ(r.set->height, 56);
    EXPECT_EQ(r.set->map_width, 50);
    EXPECT_EQ(r.set->map_height, 10);
    EXPECT_EQ(r.set->quality, 100 - static_cast<int>(dark));
    ASSERT_NE(r.set->partial_map, nullptr);
    ASSERT_NE(r.set->uniqueness_map, nullptr);
    ASSERT_NE(r.set->image, nullptr);
    int empty = 0;
    for (int i = 0; i < 50 * 10; ++i) {
        EXPECT_LE(r.set->partial_map[0][i], 1);
        // Cells are 0 or 1, so the sum counts the marked ones; the limit of 50 is a tenth of the
        // 500 cells. Indexing through row 0 relies on the rows lying one after another in memory.
        empty += r.set->partial_map[0][i];
    }
    EXPECT_LT(empty, 50);  // the touch covers the sensor: few bright, flat cells
    // The kept image is the smoothed one: close to the touch's mean grey level
    // after normalisation, never flat.
    int lowest = 255;
    int highest = 0;
    for (int i = 0; i < 218 * 56; ++i) {
        lowest = std::min<int>(lowest, r.set->image[i]);
        highest = std::max<int>(highest, r.set->image[i]);
    }
    EXPECT_GT(highest - lowest, 100);
}

TEST(ExtractPipeline, BoundaryExtensionOfDU528Images) {
    const TestImage image(120, 25, sensorTouch(kDU528, 3, 0, 0, 2));
    // Width and height are passed in and overwritten with the extended size, so they have to be
    // set again before each further call.
    int w = 120;
    int h = 25;
    unsigned char** extended = dl_predict_boundary_extend(image.rows(), &w, &h, 3);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 31);
    for (int y = 0; y < 25; ++y) {
        EXPECT_EQ(std::memcmp(extended[y + 3], image.rows()[y], 120), 0) << y;
    }
    // The added rows next to the image mirror it with the edge row repeated: row 2 equals source
    // row 0, and row 28 equals source row 24.
    EXPECT_EQ(std::memcmp(extended[2], image.rows()[0], 120), 0);
    EXPECT_EQ(std::memcmp(extended[28], image.rows()[24], 120), 0);
    G3FreeImage(extended);
    // Five at each side goes to the 11-to-5 network; three rows with two
    // columns is no front end's.
    w = 120;
    h = 25;
    extended = dl_predict_boundary_extend(image.rows(), &w, &h, 55);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(w, 130);
    EXPECT_EQ(h, 35);
    // The offset of 5 skips the added columns, so only source columns are compared. The mirroring
    // reaches the outermost row: extended row 0 holds source row 4.
    EXPECT_EQ(std::memcmp(extended[5] + 5, image.rows()[0], 120), 0);
    EXPECT_EQ(std::memcmp(extended[0] + 5, image.rows()[4], 120), 0);
    G3FreeImage(extended);
    w = 120;
    h = 25;
    EXPECT_EQ(dl_predict_boundary_extend(image.rows(), &w, &h, 23), nullptr);
    // A refused mode must leave the caller's sizes as they were.
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 25);
}

TEST(ExtractPipeline, PartialMapSamplesTheMaskEveryFourPixels) {
    TestImage image(90, 60, 230);
    image.fill(0, 50, 0, 60, 0);
    // The type of 0 has no effect, as sensorTouch reads only the size. The ridges fill the left 50
    // columns and the rest stays flat and bright, so the mask has both kinds of area.
    const std::vector<unsigned char> ridges = sensorTouch(Sensor{0, 50, 60}, 4, 0, 0, 3);
    for (int y = 0; y < 60; ++y) {
        std::memcpy(image.rows()[y], ridges.data() + y * 50, 50);
    }
    TestImage mask(90, 60);
    ASSERT_EQ(img_util::get_partial_mask(mask.rows(), image.rows(), 90, 60, 4, 128, 14), 0);
    unsigned char** grid = GetPartialMap(image.rows(), 90, 60, 18, 11);
    ASSERT_NE(grid, nullptr);
    int ones = 0;
    for (int gy = 0; gy < 11; ++gy) {
        for (int gx = 0; gx < 18; ++gx) {
            // Samples start 8 pixels in and step by 4, so the last one is at x = 8 + 4 * 17 = 76
            // and y = 8 + 4 * 10 = 48, inside the 90 x 60 mask. Any nonzero mask value becomes 1.
            EXPECT_EQ(grid[gy][gx], mask.at(8 + 4 * gx, 8 + 4 * gy) != 0 ? 1 : 0);
            ones += grid[gy][gx];
        }
    }
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 18 * 11);
    G3FreeImage(grid);
}

TEST(ExtractPipeline, AFlatImageHasNoKeypointAndLeavesTheOutputAlone) {
    for (const Sensor& s : {kRA520, kDU528}) {
        const Option o = optionFor(s.type);
        for (const unsigned char grey : {0, 128, 255}) {
            const TestImage image(s.width, s.height, grey);
            EXPECT_EQ(extract(image, o.get()).rc, G3_ERR_VIEW_COUNT) << s.type << " " << int{grey};
        }
    }
}

TEST(ExtractPipeline, RefusesMissingArgumentsAndPassesStageFailuresOn) {
    Option o = optionFor(kRA520.type);
    TestImage image(57, 46, sensorTouch(kRA520, 1, 0, 0, 1));
    g3_features* out = kUntouched;
    EXPECT_EQ(g3_extract(image.rows(), 57, 46, nullptr, o.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_extract(image.rows(), 57, 46, &out, nullptr), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_extract(nullptr, 57, 46, &out, o.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_extract(image.rows(), 0, 46, &out, o.get()), G3_ERR_ARGUMENT);
    // One check covers the three refused calls that were given this pointer.
    EXPECT_EQ(out, kUntouched);
    // A failing image stage passes its own code on: the 6 x 6 windows of the
    // second coverage measure do not fit a 4 x 4 resampled image.
    o->coverage_mode = 2;
    const TestImage tiny(2, 2, 100);
    EXPECT_EQ(extract(tiny, o.get()).rc, G3_ERR_ARGUMENT);
}

TEST(ExtractPipeline, CoverageStageSetsTheArea) {
    Option o = optionFor(kRA520.type);
    TestImage half(57, 46, 250);
    const std::vector<unsigned char> ridges = sensorTouch(kRA520, 5, 0, 0, 4);
    for (int y = 0; y < 46; ++y) {
        // Only the first 30 bytes of each 57-byte ridge row are copied, leaving the other 27
        // columns at 250. A full area is 128, so a proportional share would be 30 / 57 * 128,
        // about 67, well within the loose bounds below.
        std::memcpy(half.rows()[y], ridges.data() + y * 57, 30);
    }
    const PipelineOutcome covered = extract(half, o.get());
    ASSERT_EQ(covered.rc, 0);
    EXPECT_LT(covered.set->area, 110);
    EXPECT_GT(covered.set->area, 30);
    o->coverage_mode = 0;
    const PipelineOutcome whole = extract(half, o.get());
    ASSERT_EQ(whole.rc, 0);
    EXPECT_EQ(whole.set->area, 128);
    // Without the coverage stage no keypoint may be lost compared with the run that had it.
    EXPECT_GE(whole.set->point_count, covered.set->point_count);
}

// Points within the predicted rows and the pattern radius keep their place but
// lose their response on the sensors that ask for it.
TEST(ExtractPipeline, BorderClearingZeroesResponsesNearThePredictedRows) {
    const Option o = optionFor(23);
    int cleared = 0;
    int kept = 0;
    for (unsigned finger = 1; finger <= 4; ++finger) {
        const TestImage image(120, 25, sensorTouch(kDU528, finger, 0, 0, finger));
        const PipelineOutcome r = extract(image, o.get());
        ASSERT_EQ(r.rc, 0);
        // The scale is fixed point with 1024 as 1, and the division drops the fraction: a scale of
        // 1860 would turn three predicted rows into 5580 / 1024 = 5. The pattern radius is added
        // on top.
        const int margin = 3 * o->scale / 1024 + o->patch_radius;
        for (int i = 0; i < r.set->point_count; ++i) {
            const g3_feature_point& p = r.set->points[i];
            const bool near = p.y < margin || p.y > r.set->height - margin;
            // Tested in both directions: a point near the edge must have response 0, and a point
            // further in must not. A point exactly at the margin counts as kept.
            EXPECT_EQ(p.response == 0, near) << p.x << "," << p.y;
            cleared += near;
            kept += !near;
        }
    }
    // Without these two checks the test would pass even if no point fell on one side of the
    // margin.
    EXPECT_GT(cleared, 0);
    EXPECT_GT(kept, 0);
}

TEST(ExtractPipeline, TheInputIsFreedWhenTheOptionSaysSo) {
    Option o = optionFor(kRA520.type);
    o->free_input_image = 1;
    const std::vector<unsigned char> touch = sensorTouch(kRA520, 6, 0, 0, 5);
    // Allocated by hand because the call takes the image over; nothing here may read or free it
    // afterwards.
    unsigned char** image = G3AllocByteImage(57, 46);
    std::memcpy(image[0], touch.data(), touch.size());
    g3_features* out = nullptr;
    ASSERT_EQ(g3_extract(image, 57, 46, &out, o.get()), 0);  // no leak: the call freed it
    g3_free_features(out);
}

// Touches of one finger at different places: the keypoints of the first that lie
// well inside the second reappear there, with close descriptors.
struct Agreement {
    // Keypoints of the first touch whose expected place lies inside the second by the margin; one
    // keypoint counts again for each shift.
    int inside = 0;
    int found = 0;
    // Sum of the best distances over the found keypoints, so its mean is taken over found, while
    // randomBits is averaged over randomPairs.
    double matchedBits = 0;
    double randomBits = 0;
    int randomPairs = 0;
    int points = 0;
    int touches = 0;
};

int pointHamming(const g3_feature_point& a, const g3_feature_point& b) {
    return count_hamming_distance(a.descriptor, b.descriptor, 8, 0);
}

// The shifts are in resampled pixels, as the keypoint positions are. A keypoint at x = 40 with a
// shift of 6 is expected at 34 in the second touch.
void compareTouches(const g3_features* a, const g3_features* b, double shiftX, double shiftY,
                    int margin, Agreement* out) {
    for (int i = 0; i < a->point_count; ++i) {
        const g3_feature_point& p = a->points[i];
        const double ex = p.x - shiftX;
        const double ey = p.y - shiftY;
        if (ex < margin || ey < margin || ex > b->width - margin || ey > b->height - margin) {
            continue;
        }
        ++out->inside;
        // Stands for no keypoint nearby, as only values up to 486 count as found.
        int best = 487;
        for (int j = 0; j < b->point_count; ++j) {
            const g3_feature_point& q = b->points[j];
            // Among the keypoints within 2 pixels the closest descriptor wins, not the closest
            // position.
            if (std::hypot(q.x - ex, q.y - ey) <= 2.0) {
                best = std::min(best, pointHamming(p, q));
            }
        }
        if (best <= 486) {
            ++out->found;
            out->matchedBits += best;
        }
        // A fixed, repeatable choice of partner gives the baseline for unrelated descriptors: with
        // 8 points, i = 0 picks 3 and i = 1 picks 2. The second set must not be empty, or the
        // modulo would divide by zero.
        out->randomBits += pointHamming(p, b->points[(i * 7 + 3) % b->point_count]);
        ++out->randomPairs;
    }
}

Agreement agreement(const Sensor& s, const std::vector<std::pair<double, double>>& shifts,
                    int margin) {
    const Option o = optionFor(s.type);
    const double scale = o->scale / 1024.0;
    Agreement total;
    for (unsigned finger = 1; finger <= 6; ++finger) {
        const TestImage first(s.width, s.height, sensorTouch(s, finger, 0, 0, finger));
        const PipelineOutcome a = extract(first, o.get());
        EXPECT_EQ(a.rc, 0);
        // EXPECT_EQ records the failure but carries on, and ASSERT_EQ cannot be used in a function
        // that returns a value, so the null set has to be skipped here.
        if (a.rc != 0) {
            continue;
        }
        total.points += a.set->point_count;
        ++total.touches;
        for (const auto& shift : shifts) {
            const TestImage moved(s.width, s.height,
                                  sensorTouch(s, finger, shift.first, shift.second, 100 + finger));
            const PipelineOutcome b = extract(moved, o.get());
            EXPECT_EQ(b.rc, 0);
            if (b.rc == 0) {
                // Shifts are given in sensor pixels and scaled here to match the resampled
                // keypoint positions.
                compareTouches(a.set.get(), b.set.get(), shift.first * scale, shift.second * scale,
                               margin, &total);
            }
        }
    }
    return total;
}

void expectRepeatable(const Agreement& a, int fewest, int most) {
    // Guards the division that follows, as the check on found does further down.
    ASSERT_GT(a.touches, 0);
    const double perTouch = static_cast<double>(a.points) / a.touches;
    EXPECT_GE(perTouch, fewest);
    EXPECT_LE(perTouch, most);
    ASSERT_GT(a.inside, 10);
    // Seven in ten must reappear, rounded down: 25 inside ask for 17.
    EXPECT_GE(a.found, a.inside * 7 / 10) << a.found << " of " << a.inside;
    ASSERT_GT(a.found, 0);
    const double matched = a.matchedBits / a.found;
    const double random = a.randomBits / a.randomPairs;
    // Matched descriptors must differ clearly less than unrelated ones: a random mean of 200 bits
    // asks for a matched mean below 120.
    EXPECT_LT(matched, 0.6 * random) << matched << " against " << random;
}

TEST(ExtractPipeline, RA520KeypointsAreRepeatableAcrossTouches) {
    expectRepeatable(agreement(kRA520, {{3, 2}, {-2.5, 3.5}}, 14), 5, 60);
}

// The DU528 sensor is a strip: shifts along it, and the rows predicted at its
// edges kept out of the comparison.
TEST(ExtractPipeline, DU528KeypointsAreRepeatableAcrossTouches) {
    // With a height of 56, a margin of 16 leaves expected rows 16 to 40, well clear of the five or
    // so resampled rows predicted at each edge.
    expectRepeatable(agreement(kDU528, {{4, 0}, {-6.5, 0}}, 16), 20, 200);
}

}  // namespace
