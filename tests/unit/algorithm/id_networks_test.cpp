/*
 * Checks the entries that run the palm and image type networks. Most tests build a weight table
 * whose outputs are known in advance: either fixed, or with output 0 tied to the first crop pixel,
 * so the class returned tells whether the front end stretched the contrast. The five-class network
 * is also compared with a slow reference that walks the same layers. The rest covers refused
 * sizes, null arguments and what each entry stores when it fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_networks.h"
#include "algorithm/id/idsys.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_probe_util.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;
using namespace idsys;
using namespace mlref;

constexpr int kNetW = kImageType528Width;
constexpr int kNetH = kImageType528Height;
constexpr ml_shape kPlane528{1, kNetW, kNetH};

TEST(IdFiveClasses, ConsumesExactlyItsTable) {
    const V plane = randomValues(kNetW * kNetH, -255, 255, 1);
    expectExactConsumption({"five classes", 128061, [&](dl_weights w, int32_t* out) {
                                const int r =
                                    rn_inference_five_classes_528(plane.data(), kNetW, kNetH, w);
                                // The network returns a class, or -1 when no output is above 0,
                                // and both are normal here. Only lower values are passed on as
                                // errors. It does not report how many weights it read, so the
                                // table size is returned in its place.
                                if (r < -1) {
                                    return r;
                                }
                                out[0] = r;
                                return 128061;
                            }});
}

// Largest output above 0, the lower index on a tie, else -1.
TEST(IdFiveClasses, ArgmaxTieAndNothingAboveZero) {
    // A running best that starts at 0 and moves only on a strictly larger value gives all these
    // results: in {-5, 0, 2, 2, 1} index 2 takes over from 0, and the equal value at 3 does not.
    const struct {
        V outputs;
        int expected;
    } cases[] = {
        {{0, 0, 0, 0, 0}, -1}, {{-3, -1, -7, -2, -9}, -1}, {{7, 3, 7, 1, 0}, 0},
        {{1, 5, 5, 2, 3}, 1},  {{0, 0, 0, 0, 4}, 4},       {{-5, 0, 2, 2, 1}, 2},
        {{1, -4, 0, 0, 0}, 0},
    };
    const V plane(kNetW * kNetH, 17);
    for (const auto& c : cases) {
        const V table = outputsOnly(128061, c.outputs);
        EXPECT_EQ(rn_inference_five_classes_528(plane.data(), kNetW, kNetH, viewOf(table)),
                  c.expected)
            << c.outputs[0] << " " << c.outputs[1] << " " << c.outputs[2];
    }
    // On the right size this table gives class 1, so a -1 below comes from the refused width or
    // height.
    const V table = outputsOnly(128061, {0, 9, 0, 0, 0});
    EXPECT_EQ(rn_inference_five_classes_528(plane.data(), kNetW - 1, kNetH, viewOf(table)), -1);
    EXPECT_EQ(rn_inference_five_classes_528(plane.data(), kNetW, kNetH + 1, viewOf(table)), -1);
}

// Residual trunk, pooling with sizes rounded up, planes one after the other.
TEST(IdFiveClasses, FollowsItsLayers) {
    const Tensor in = input(1, kNetW, kNetH, -255, 255, 3);
    // The two full layers take 960 x 128 + 128 = 123008 and 128 x 5 + 5 = 645 weights. The 4408
    // left over belong to the five convolutions.
    const V table = mixedTable(128061 - 123008 - 645, 128061, 4);
    Reference ref(table);
    // The reference takes its weights from the table in call order, so these calls must follow the
    // network's own layer order.
    Tensor t = ref.conv(in, 4);
    t = ref.conv(t, 8, 2);
    t = ref.conv(t, 8, 1, true);
    t = ref.conv(t, 16, 2);
    t = ref.conv(t, 16, 1, true);
    t = Reference::pool(t, true);
    // Guards the 960 inputs that the split of the table above relies on.
    ASSERT_EQ(t.c * t.w * t.h, 960);
    t = ref.full(Reference::relu(ref.full(Reference::flattenChannels(t), 128)), 5);
    int expected = -1;
    int64_t best = 0;
    for (int k = 0; k < 5; ++k) {
        // Strictly greater, from a best of 0: ties keep the lower index and outputs at or below 0
        // leave -1.
        if (t.v[k] > best) {
            best = t.v[k];
            expected = k;
        }
    }
    EXPECT_EQ(rn_inference_five_classes_528(narrowed(in).data(), kNetW, kNetH, viewOf(table)),
              expected);
}

// Left half of the image at base + step, right half at base; the crop's first
// pixels lie in the left half.
Bytes netHalves(int w, int h, int base, int step) {
    Bytes image(static_cast<size_t>(w * h), static_cast<unsigned char>(base));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            image[static_cast<size_t>(y * w + x)] = static_cast<unsigned char>(base + step);
        }
    }
    return image;
}

// Halves whose robust range is `range` (the range leaves out the top level), so
// the left half is at base + range + 1.
Bytes withRange(int w, int h, int base, int range) {
    Bytes image = netHalves(w, h, base, range + 1);
    // Checks the range here, so that each case really tests the band edge it names.
    EXPECT_EQ(image_data_range_roi(image.data(), w, h), range);
    return image;
}

// Output 0 carries 20v of the first crop pixel against 4000: only a stretched
// image (that pixel at 255) gives 1.
V netPalmProbe(ml_shape in) {
    // Stretched, the pixel gives 20 x 255 = 5100, above 4000. Unstretched it stays below: at range
    // 130 it is 50 + 131 = 181, or 3620.
    return probeTable(kPalmPlainSteps, in, Probe{0, 2550, 0, {0, 4000}});
}

TEST(IdPalmTouch, RangeBandDecidesTheStretch) {
    const V table = netPalmProbe(ml_shape{1, 108, 20});
    // Both ends of the band belong to it: 14 and 130 are stretched, 13 and 131 are not.
    const struct { int range, expected; } cases[] = {{13, 0}, {14, 1}, {130, 1}, {131, 0}};
    for (const auto& c : cases) {
        const Bytes image = withRange(108, 20, 50, c.range);
        int range = -9;
        int32_t p = kSentinel;
        EXPECT_EQ(IPpalm_touch_1Cgeneral(image.data(), 108, 20, viewOf(table), &p, -1, &range),
                  c.expected)
            << c.range;
        EXPECT_EQ(range, c.range);
        // The general entry must use the same band and default threshold for this size.
        EXPECT_EQ(IPpalm_touch_general(image.data(), 108, 20, viewOf(table)), c.expected);
    }
}

TEST(IdPalmTouch, ThresholdMinusOneMeansFifty) {
    // Equal outputs: 50 per cent, not below 50, below 51.
    const V table = probeTable(kPalmPlainSteps, ml_shape{1, 108, 20}, Probe{0, 2550, 0, {0, 0}});
    const Bytes image(108 * 20, 0);
    int32_t p = kSentinel;
    int range = -9;
    // The result is 1 when the percentage is below the threshold, so a tie at 50 gives 0.
    EXPECT_EQ(IPpalm_touch_1Cgeneral(image.data(), 108, 20, viewOf(table), &p, -1, &range), 0);
    EXPECT_EQ(p, 50);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(IPpalm_touch_1Cgeneral(image.data(), 108, 20, viewOf(table), &p, 51, &range), 1);
}

TEST(IdPalmTouch, ZU617SizeOnlyAndItsOwnPlane) {
    const V table = netPalmProbe(ml_shape{1, 132, 32});
    const Bytes flat = netHalves(132, 32, 0, 150);  // outside the band: not stretched
    Bytes bright = flat;
    bright[0] = 250;  // 5000 against 4000
    int32_t p = kSentinel;
    EXPECT_EQ(IPpalm_touch_ZU617(bright.data(), 132, 32, viewOf(table), &p, -1), 1);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(IPpalm_touch_ZU617(flat.data(), 132, 32, viewOf(table), &p, -1), 0);
    // The general entry leaves this size unstretched as well. Had it stretched the flat image, the
    // first pixel would give 5100 against 4000 and the next answer would be 1.
    EXPECT_EQ(IPpalm_touch_general(bright.data(), 132, 32, viewOf(table)), 1);
    EXPECT_EQ(IPpalm_touch_general(flat.data(), 132, 32, viewOf(table)), 0);
    p = kSentinel;
    // This entry takes no other size, not even one the general entry accepts, and clears the
    // percentage when it refuses.
    EXPECT_EQ(IPpalm_touch_ZU617(Bytes(108 * 20).data(), 108, 20, viewOf(table), &p, 50), -1);
    EXPECT_EQ(p, 0);
}

TEST(IdPalmTouch, GeneralEntryNullsAndNegativeResults) {
    const V table(kPalm616Weights, 0);
    const Bytes image(108 * 20, 0);
    int result = kSentinel;
    EXPECT_EQ(IDpalm_touch_general(nullptr, 108, 20, viewOf(table), &result), -1001);
    EXPECT_EQ(IDpalm_touch_general(image.data(), 108, 20, dl_weights{nullptr, 0}, &result), -1001);
    EXPECT_EQ(IDpalm_touch_general(image.data(), 108, 20, viewOf(table), nullptr), -1001);
    // Null arguments are turned down before the result is touched.
    EXPECT_EQ(result, kSentinel);
    // Equal outputs: palm.
    EXPECT_EQ(IDpalm_touch_general(image.data(), 108, 20, viewOf(table), &result), 0);
    // The sense is turned round here: equal outputs give 0 from the touch test but are stored as
    // 1.
    EXPECT_EQ(result, 1);
    // A size the front end refuses is negative: -1000, the result still stored.
    EXPECT_EQ(IDpalm_touch_general(image.data(), 100, 20, viewOf(table), &result), -1000);
    // The stored value is now an error code, so callers must check the return value before they
    // read it as an answer.
    EXPECT_EQ(result, G3_ERR_ARGUMENT);
    int threshold = 0;
    IDImageType_sensorpalmdefault(&threshold);
    EXPECT_EQ(threshold, 50);
}

// Output 0 carries 2v of the first crop pixel against 300 in output 1: class 0
// for a stretched pixel (510), else class 1.
TEST(IdImageType, VA616StretchesEvery120x25ImageAndNoOther) {
    const V table =
        probeTable(kSixClassSteps, ml_shape{1, 108, 20}, Probe{0, 255, 0, {0, 300, 0, 0, 0, 0}});
    EXPECT_EQ(IPres_image_type_identifier_filter_typical_616(netHalves(120, 25, 20, 200).data(),
                                                             120, 25, viewOf(table)),
              0);
    // The first pixel is 120 and would give 240 against 300, class 1. Class 0 shows that it was
    // stretched to 255.
    EXPECT_EQ(IPres_image_type_identifier_filter_typical_616(netHalves(120, 25, 100, 20).data(),
                                                             120, 25, viewOf(table)),
              0);
    // One column more and the same levels are left alone: 240 stays below 300.
    EXPECT_EQ(IPres_image_type_identifier_filter_typical_616(netHalves(121, 25, 100, 20).data(),
                                                             121, 25, viewOf(table)),
              1);
    int c = kSentinel;
    EXPECT_EQ(IDimage_type_general(netHalves(121, 25, 100, 20).data(), 121, 25, viewOf(table), &c),
              G3_OK);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(IDimage_type_general(nullptr, 121, 25, viewOf(table), &c), -1001);
    c = kSentinel;
    EXPECT_EQ(IDimage_type_general(Bytes(100).data(), 10, 10, viewOf(table), &c), G3_ERR_ARGUMENT);
    // Unlike the palm entry, this one leaves the result alone when the size is refused.
    EXPECT_EQ(c, kSentinel);
}

// 2v - 255 through the five-class network; stretched for ranges 33..100 only.
TEST(IdImageType, DU528MappingAndItsBand) {
    const V table =
        probeTable(kFiveClasses528Steps, kPlane528, Probe{0, 255, 0, {0, 300, 0, 0, 0}});
    // Class 0 depends on the mapped pixel. Unstretched, 133 maps to 11 and 122 to -11, both too
    // low. The last case is outside the band too, but its pixel of 151 maps to 47, which is enough
    // by itself.
    const struct {
        int base, range, expected;
    } cases[] = {{100, 32, 1}, {100, 33, 0}, {100, 100, 0}, {20, 101, 1}, {30, 120, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(IPres_image_type_identifier_filter_528(
                      withRange(kNetW, kNetH, c.base, c.range).data(), kNetW, kNetH, viewOf(table)),
                  c.expected)
            << c.base << "+" << c.range;
    }
    // A wrong width is an argument error here, so it cannot be mistaken for the network's own -1.
    EXPECT_EQ(IPres_image_type_identifier_filter_528(Bytes(kNetW * kNetH).data(), kNetW - 1, kNetH,
                                                     viewOf(table)),
              G3_ERR_ARGUMENT);
}

}  // namespace
