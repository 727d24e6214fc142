/*
 * Checks the detectors that measure how much of an image is covered by finger: the mask and
 * percentage, the verdict drawn from that percentage, and a second detector with a smaller window.
 * The images are uniform or made of dark blocks on a bright ground, so the expected counts can be
 * worked out by hand from how far the minimum filter widens the dark area. The coverage passed to
 * IPPartialDetect is both input and output, so it has to start at zero for a plain percentage. Odd
 * starting values such as -5 show whether a failed call wrote to its outputs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/idsys.h"
#include "unit/algorithm/img_test_util.h"

namespace {

using namespace idsys;

constexpr int kPartialW = 120;
constexpr int kPartialH = 25;

// The min-max stretch of an image, as the detectors' callers make it.
struct Stretched {
    // The destination comes first, and image has to be sized before the call because the stretch
    // writes straight into its pixels.
    explicit Stretched(const TestImage& img) : image(img.width(), img.height()) {
        IDMaxMinNorImage(image.data(), img.data(), img.width(), img.height());
    }
    TestImage image;
};

struct PartialRun {
    int rc;
    int coverage;
    int threshold;
};

PartialRun partial(const TestImage& img, int range, TestImage* mask = nullptr) {
    Stretched s(img);
    // coverage starts at 0 because the detector adds to it; -7 would show a threshold that was
    // never set.
    PartialRun r{0, 0, -7};
    r.rc = IPPartialDetect(mask != nullptr ? mask->rows() : nullptr, img.rows(), s.image.rows(),
                           range, img.width(), img.height(), &r.coverage, &r.threshold);
    return r;
}

IDImageTypeParam paramOf(const TestImage& img, int allowedUncovered) {
    return IDImageTypeParam{img.data(), img.width(), img.height(),     85,
                            45,         50,          allowedUncovered, nullptr};
}

TEST(IdPartial, UniformDarkImageIsFullyCovered) {
    const TestImage dark(kPartialW, kPartialH, 40);
    // The fill of 7 is neither of the two mask values, so the count below also proves that every
    // pixel was written.
    TestImage mask(kPartialW, kPartialH, 7);
    const PartialRun r = partial(dark, 0, &mask);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.coverage, 100);
    EXPECT_EQ(mask.count(255), kPartialW * kPartialH);

    int coverage = 0;
    int verdict = 0;
    EXPECT_EQ(IDCoveragePercentage(nullptr, &coverage, &verdict, paramOf(dark, 50)), 0);
    EXPECT_EQ(coverage, 100);
    EXPECT_EQ(verdict, ID_TYPE_COVERED);
}

TEST(IdPartial, UniformBrightImageIsEmptyButTheOtherDetectorCallsItCovered) {
    const TestImage bright(kPartialW, kPartialH, 230);
    TestImage mask(kPartialW, kPartialH, 7);
    int coverage = 0;
    int verdict = 0;
    // The uncovered share is 100, which exceeds even an allowance of 99, so the verdict is
    // partial.
    EXPECT_EQ(IDCoveragePercentage(mask.data(), &coverage, &verdict, paramOf(bright, 99)), 0);
    EXPECT_EQ(coverage, 0);
    EXPECT_EQ(verdict, ID_TYPE_PARTIAL);
    EXPECT_EQ(mask.count(0), kPartialW * kPartialH);

    int other = 0;
    EXPECT_EQ(IDPartialDetection(mask.rows(), bright.rows(), kPartialW, kPartialH, &other), 0);
    EXPECT_EQ(other, 100);
    EXPECT_EQ(mask.count(255), kPartialW * kPartialH);
}

TEST(IdPartial, VerdictIsPartialOnlyWhenStrictlyMoreIsUncovered) {
    const TestImage dark(kPartialW, kPartialH, 40);
    Stretched s(dark);
    // A fully covered image leaves 0 uncovered: 0 is not more than 0, but it is more than -1.
    for (const auto& [allowed, expected] :
         std::vector<std::pair<int, int>>{{0, ID_TYPE_COVERED}, {-1, ID_TYPE_PARTIAL}}) {
        int coverage = 0;
        int verdict = -9;
        EXPECT_EQ(IPCoveragePCTAPI(nullptr, dark.rows(), s.image.rows(), kPartialW, kPartialH, 0,
                                   allowed, &coverage, &verdict),
                  0);
        EXPECT_EQ(verdict, expected) << allowed;
    }
    // A half-covered image: 100 - coverage against the allowed share, at the edge.
    TestImage half(kPartialW, kPartialH, 250);
    half.fill(0, kPartialW / 2 - 6, 0, kPartialH, 20);
    Stretched hs(half);
    int coverage = 0;
    int verdict = 0;
    ASSERT_EQ(IPCoveragePCTAPI(nullptr, half.rows(), hs.image.rows(), kPartialW, kPartialH, 0, 0,
                               &coverage, &verdict),
              0);
    ASSERT_GT(coverage, 0);
    ASSERT_LT(coverage, 100);
    // The limits are taken from the measured coverage, so the test does not depend on its exact
    // value. At a coverage of 50, an allowance of 50 would still mean covered and 49 partial.
    for (const auto& [allowed, expected] : std::vector<std::pair<int, int>>{
             {100 - coverage, ID_TYPE_COVERED}, {99 - coverage, ID_TYPE_PARTIAL}}) {
        int again = 0;
        EXPECT_EQ(IPCoveragePCTAPI(nullptr, half.rows(), hs.image.rows(), kPartialW, kPartialH, 0,
                                   allowed, &again, &verdict),
                  0);
        EXPECT_EQ(verdict, expected) << allowed;
    }
}

// Dark left part of d columns: the 13 x 13 minimum filter widens it by six
// columns, so (d + 6) / 120 of the pixels are finger.
TEST(IdPartial, DarkColumnsCountAfterTheMinimumFilterWidensThem) {
    TestImage img(kPartialW, kPartialH, 250);
    img.fill(0, 30, 0, kPartialH, 20);
    TestImage mask(kPartialW, kPartialH);
    const PartialRun r = partial(img, 230, &mask);
    EXPECT_EQ(r.rc, 0);
    // Columns 0 to 35 count, which gives 36 * 100 / 120 = 30. Column 35 is therefore the last one
    // set in the mask and 36 the first one clear.
    EXPECT_EQ(r.coverage, 36 * 100 / kPartialW);
    // A threshold in this range lies above the dark level of 20 and not above the bright level of
    // 250.
    EXPECT_GT(r.threshold, 20);
    EXPECT_LE(r.threshold, 250);
    EXPECT_EQ(mask.at(35, 10), 255);
    EXPECT_EQ(mask.at(36, 10), 0);
}

TEST(IdPartial, CoverageIsAddedToWhatTheCallerStartedWith) {
    TestImage img(kPartialW, kPartialH, 250);
    img.fill(0, 30, 0, kPartialH, 20);
    Stretched s(img);
    int coverage = kPartialW * kPartialH;  // counted as finger pixels before the call
    int threshold = 0;
    ASSERT_EQ(IPPartialDetect(nullptr, img.rows(), s.image.rows(), 230, kPartialW, kPartialH,
                              &coverage, &threshold),
              0);
    // This is (900 + 3000) * 100 / 3000 = 130: the result is not capped at 100, and a caller who
    // wants a plain percentage must pass in 0.
    EXPECT_EQ(coverage, (36 * kPartialH + kPartialW * kPartialH) * 100 / (kPartialW * kPartialH));
}

// Finger rows at the top and bottom, a bright band between: the band rows are
// raised to the lower of the best rows above and below.
TEST(IdPartial, BandBetweenCoveredRowsIsFilledUp) {
    constexpr int w = 40;
    constexpr int h = 60;
    TestImage img(w, h, 250);
    img.fill(0, w, 0, 10, 20);   // rows 0..9 fully dark
    img.fill(0, 20, 50, h, 20);  // rows 50..59 half dark
    TestImage mask(w, h);
    const PartialRun r = partial(img, 230, &mask);
    ASSERT_EQ(r.rc, 0);
    // Pixel count: rows 0..15 whole, rows 44..59 over 26 columns.
    const int plain = (16 * w + 16 * 26) * 100 / (w * h);
    // The mask holds only the 640 + 416 = 1056 pixels found, because filling the band raises the
    // percentage and leaves the mask alone.
    EXPECT_EQ(mask.count(255), 16 * w + 16 * 26);
    // Rows 0..15 100 %, rows 16..43 raised to min(100, 65) = 65, rows 44..59 65 %.
    EXPECT_EQ(r.coverage, (16 * 100 + 28 * 65 + 16 * 65) / h);
    EXPECT_GT(r.coverage, plain);
}

TEST(IdPartial, RangeAbove199FiltersTheImageAsCaptured) {
    // Captured: dark left half. Stretch (here a different image): dark right
    // quarter. Which one is filtered shows in the mask.
    TestImage captured(kPartialW, kPartialH, 250);
    captured.fill(0, 60, 0, kPartialH, 20);
    TestImage other(kPartialW, kPartialH, 250);
    other.fill(90, kPartialW, 0, kPartialH, 20);
    // These are the two sides of the switch: 199 filters the second image, dark at its last
    // column, and 200 the captured one, dark at column 0.
    for (const auto& [range, darkColumn] :
         std::vector<std::pair<int, int>>{{199, kPartialW - 1}, {200, 0}}) {
        TestImage mask(kPartialW, kPartialH);
        int coverage = 0;
        int threshold = 0;
        ASSERT_EQ(IPPartialDetect(mask.rows(), captured.rows(), other.rows(), range, kPartialW,
                                  kPartialH, &coverage, &threshold),
                  0);
        EXPECT_EQ(mask.at(darkColumn, 12), 255) << range;
    }
}

TEST(IdPartial, SmallerWindowVariantCountsPlainPixels) {
    TestImage img(kPartialW, kPartialH, 250);
    img.fill(0, 30, 0, kPartialH, 20);
    TestImage mask(kPartialW, kPartialH);
    int coverage = 0;
    EXPECT_EQ(IDPartialDetection(mask.rows(), img.rows(), kPartialW, kPartialH, &coverage), 0);
    // 33 * 100 / 120 is 27.5 and truncates to 27.
    EXPECT_EQ(coverage, 33 * 100 / kPartialW);  // window 7 widens by three columns
    EXPECT_EQ(mask.at(32, 0), 255);
    EXPECT_EQ(mask.at(33, 0), 0);
}

TEST(IdPartial, UnusableInputsFailWithoutWriting) {
    const TestImage img(kPartialW, kPartialH, 40);
    int coverage = -5;
    int threshold = -5;
    int verdict = -5;
    EXPECT_EQ(IPPartialDetect(nullptr, img.rows(), nullptr, 0, kPartialW, kPartialH, &coverage,
                              &threshold),
              ID_ERR_NO_IMAGE);
    EXPECT_EQ(
        IPPartialDetect(nullptr, img.rows(), img.rows(), 0, 0, kPartialH, &coverage, &threshold),
        ID_ERR_NO_IMAGE);
    // The code depends on the entry point: an unusable width is ID_ERR_NO_IMAGE from
    // IPPartialDetect but ID_ERR_TEST_FAILED here.
    EXPECT_EQ(IPCoveragePCTAPI(nullptr, img.rows(), img.rows(), -1, kPartialH, 0, 50, &coverage,
                               &verdict),
              ID_ERR_TEST_FAILED);
    EXPECT_EQ(IDPartialDetection(nullptr, nullptr, kPartialW, kPartialH, &coverage),
              ID_ERR_NO_IMAGE);
    IDImageTypeParam p = paramOf(img, 50);
    p.image = nullptr;
    EXPECT_EQ(IDCoveragePercentage(nullptr, &coverage, &verdict, p), ID_ERR_NO_WORK_IMAGE);
    p = paramOf(img, 50);
    // The parameters now claim 2^20 rows while the buffer holds 25, so the refusal has to come
    // before the pixels are read.
    p.height = 1 << 20;
    EXPECT_EQ(IDCoveragePercentage(nullptr, &coverage, &verdict, p), ID_ERR_NO_WORK_IMAGE);
    EXPECT_EQ(coverage, -5);
    EXPECT_EQ(threshold, -5);
    EXPECT_EQ(verdict, -5);
}

}  // namespace
