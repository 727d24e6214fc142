/*
 * Checks how a grey range is measured and then used: the percentile ends of an 8-bit image, the
 * scaling of levels to 0..0xFFFF and back to bytes, and a contrast stretch whose expected bytes
 * follow the same two scaling steps. The percentile tests go through one helper that returns both
 * ends; the others call the functions directly on small planes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/platform/KernelSysLib.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

struct Range {
    int high;
    int low;
};

Range rangeOf(const std::vector<unsigned char>& img, int percent) {
    // Start values that no test expects, so an end that is left unwritten shows up as 7.
    unsigned char high = 7;
    unsigned char low = 7;
    IPcount_max_min8(img.data(), static_cast<int>(img.size()), &high, &low, percent);
    return {high, low};
}

TEST(IdPixelRange, Percentiles) {
    std::vector<unsigned char> ramp;
    for (int v = 0; v < 100; ++v) {
        ramp.push_back(static_cast<unsigned char>(v + 40));
    }
    const Range all = rangeOf(ramp, 0);
    EXPECT_EQ(all.low, 40);
    EXPECT_EQ(all.high, 139);
    // Ten pixels are cut at each end.
    const Range cut = rangeOf(ramp, 10);
    EXPECT_EQ(cut.low, 50);
    EXPECT_EQ(cut.high, 129);
    const Range negative = rangeOf(ramp, -1);
    EXPECT_EQ(negative.low, 255);
    EXPECT_EQ(negative.high, 0);
    // More than everything: neither end is ever passed.
    const Range none = rangeOf(ramp, 100);
    EXPECT_EQ(none.low, 255);
    EXPECT_EQ(none.high, 0);
    IPcount_max_min8(ramp.data(), 100, nullptr, nullptr, 0);
}

// A level held by more than 65,535 pixels still counts in full.
TEST(IdPixelRange, LargeCountsDoNotWrap) {
    // 65636 is 65536 + 100, so a 16-bit counter would hold 100. One per cent of the 66636 pixels
    // is 666, and level 50 would then be cut and the low end would move to 200.
    std::vector<unsigned char> img(65636, 50);
    img.insert(img.end(), 1000, 200);
    const Range r = rangeOf(img, 1);
    EXPECT_EQ(r.low, 50);
    EXPECT_EQ(r.high, 200);
}

TEST(IdPixelRange, StretchAndBack) {
    std::vector<int32_t> plane = {9, 10, 15, 20, 21, -3};
    IPnormalize_to(plane.data(), 6, 20, 10);
    // The step is the whole number 65535 / 10 = 6553, so level 20 gives 65530, while 21, above the
    // range, gives the full 0xFFFF.
    const int32_t step = 0xFFFF / 10;
    EXPECT_EQ(plane, (std::vector<int32_t>{0, 0, 5 * step, 10 * step, 0xFFFF, 0}));
    // Equal ends would mean a division by zero; the plane stays as it is.
    std::vector<int32_t> same = {1, 2, 3};
    IPnormalize_to(same.data(), 3, 5, 5);
    EXPECT_EQ(same, (std::vector<int32_t>{1, 2, 3}));

    // These agree with (v * 255 + 0x8000) >> 16: 128 gives 65408 >> 16 = 0 and 129 gives 65663 >>
    // 16 = 1.
    const std::vector<int32_t> wide = {0, 0xFFFF, 0x8000, 128, 129};
    std::vector<unsigned char> bytes(5, 9);
    IPreverse_to(bytes.data(), wide.data(), 5);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 255, 128, 0, 1}));

    const unsigned char src[] = {3, 250};
    int32_t* converted = IPconvert_to(src, 2, 250, 3);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted[0], 0);
    EXPECT_EQ(converted[1], 247 * (0xFFFF / 247));
    // The converted plane belongs to the caller.
    KSFree(converted);
    EXPECT_EQ(IPconvert_to(src, 0, 250, 3), nullptr);
}

TEST(IdPixelRange, ContrastStretch) {
    TestImage img(8, 4);
    img.randomise(5, 60, 90);
    // Pins both extremes, so the range is exactly 60..90 whatever the random pixels are.
    img.at(0, 0) = 60;
    img.at(1, 0) = 90;
    TestImage out(8, 4);
    IPmax_min_normalize8(out.data(), img.data(), 8, 4, 0);
    EXPECT_EQ(out.at(0, 0), 0);
    EXPECT_EQ(out.at(1, 0), 255);
    for (int i = 0; i < img.size(); ++i) {
        const uint32_t wide = static_cast<uint32_t>(img.data()[i] - 60) * (0xFFFF / 30);
        EXPECT_EQ(out.data()[i], (wide * 255 + 0x8000) >> 16);
    }
    // In place, with a range that has no spread (low 129 above high 128 once 60
    // per cent are cut at each end): raw levels to 0 up to 128 and to 1 above.
    TestImage flat(4, 2, 128);
    flat.fill(0, 4, 1, 2, 129);
    IPmax_min_normalize8(flat.data(), flat.data(), 4, 2, 60);
    EXPECT_EQ(flat.pixels(), (std::vector<unsigned char>{0, 0, 0, 0, 1, 1, 1, 1}));
}

}  // namespace
