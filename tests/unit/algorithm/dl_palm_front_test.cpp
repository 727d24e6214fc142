/*
 * Runs the palm, image-type and generator front ends on tables chosen so that the result can be
 * predicted from a few input values. For the palm front ends, frontPalmProbe makes output 0 carry
 * one input value and output 1 a constant, so the returned class tells whether the value was read
 * from the right place and scaled as expected. The two layer lists with borders are checked
 * against the weight counts at compile time, since the probe's offsets are computed from such
 * lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_probe_util.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

// The bordered networks' layers, for their pass-through tables.
constexpr ml_step kPalm616Steps[] = {
    ml_conv(4),   ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2), ml_conv_residual(16),
    ml_pool_up(), ml_flatten(),  ml_full(32),         ml_relu(),      ml_full(2)};
constexpr ml_shape kCrop{1, kCropWidth, kCropHeight};
static_assert(ml_chain_weights(kSixClassSteps, kCrop) == kSixClasses616Weights, "six classes");
static_assert(ml_chain_weights(kPalm616Steps, kCrop) == kPalm616Weights, "palm");

// A black image with one pixel set.
Bytes withPixel(int w, int h, int row, int column, unsigned char v) {
    Bytes image(static_cast<size_t>(w * h), 0);
    image[static_cast<size_t>(row * w + column)] = v;
    return image;
}

// Palm tables: output 0 carries 20v of the crop's first pixel (the mapping's
// -2550 undone by the shift), output 1 is `limit`.
V frontPalmProbe(const ml_step* steps, size_t count, ml_shape in, int32_t limit, int source = 0) {
    // The shift also keeps the carried value at 0 or above, so ml_relu passes it on unchanged: a
    // pixel of 100 arrives as 2000 - 2550 + 2550 = 2000. Output 1 has zero weights and so equals
    // its bias, limit.
    return probeTable(steps, count, in, Probe{source, 2550, 0, {0, limit}});
}

TEST(DlGenerators, IdentityTableGivesTheImageBackAndInPlaceWorks) {
    const dl_weights identity{Sep14_w2n_4031_W2N_table, Sep14_w2n_4031_W2N_table_values};
    Bytes src(23 * 17);
    // 37 is odd, so i * 37 % 256 takes all 256 levels within the 391 pixels.
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<unsigned char>(i * 37 % 256);
    }
    Bytes dst(src.size(), 7);
    EXPECT_EQ(MLgenerate_WettoNormal(src.data(), dst.data(), 23, 17, identity), G3_OK);
    EXPECT_EQ(dst, src);
    Bytes same = src;
    EXPECT_EQ(MLgenerate_SuperResolution(same.data(), same.data(), 23, 17, identity), G3_OK);
    EXPECT_EQ(same, src);
}

TEST(DlGenerators, OutputsAbove255AreCapped) {
    const struct {
        int32_t bias;
        unsigned char expected;
    } cases[] = {{300, 255}, {255, 255}, {254, 254}, {0, 0}};
    for (const auto& c : cases) {
        V table(kSuperResolutionWeights, 0);
        table.back() = biasOf(c.bias);
        Bytes dst(6 * 5, 9);
        EXPECT_EQ(MLgenerate_WettoNormal(Bytes(30, 100).data(), dst.data(), 6, 5, viewOf(table)),
                  G3_OK);
        EXPECT_EQ(dst, Bytes(30, c.expected)) << c.bias;
    }
}

// Zero width, a null source and a table one value short are each refused; the output is compared
// once at the end, which covers all three calls.
TEST(DlGenerators, RefusalsLeaveTheOutputAlone) {
    const V table(kSuperResolutionWeights, 0);
    Bytes dst(30, 9);
    const Bytes src(30, 1);
    EXPECT_EQ(MLgenerate_WettoNormal(src.data(), dst.data(), 0, 5, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLgenerate_WettoNormal(nullptr, dst.data(), 6, 5, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLgenerate_SuperResolution(src.data(), dst.data(), 6, 5,
                                         dl_weights{table.data(), table.size() - 1}),
              G3_ERR_LENGTH);
    EXPECT_EQ(dst, Bytes(30, 9));
}

TEST(DlGenerators, VersionText) {
    char version[12];
    // The text and its terminator take 9 bytes; the last three x must survive, so padding out the
    // whole buffer would fail.
    std::memset(version, 'x', sizeof version);
    get_ML_lib_version(version);
    EXPECT_EQ(std::memcmp(version, "1.0.2.31\0xxx", sizeof version), 0);
}

// Crop origin ((height - 20) / 2, (width - 108) / 2): only the pixel there reaches
// the output; its neighbours and the image's own origin do not.
TEST(DlPalmFront, CropStartsAtTheCentredOrigin) {
    const V table = frontPalmProbe(kPalmPlainSteps, std::size(kPalmPlainSteps), kCrop, 2010);
    // The halves are integer divisions: 109 x 21 still starts at (0, 0), 111 x 23 at (1, 1), and
    // 120 x 25 at row 5 / 2 = 2, column 12 / 2 = 6.
    const struct {
        int w, h, row, column, expected;
    } cases[] = {
        {108, 20, 0, 0, 1}, {109, 21, 0, 0, 1}, {111, 23, 1, 1, 1}, {111, 23, 0, 0, 0},
        {111, 23, 2, 2, 0}, {120, 25, 2, 6, 1}, {120, 25, 2, 5, 0}, {120, 25, 3, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.row << "," << c.column);
        int32_t probability = kSentinel;
        const Bytes image = withPixel(c.w, c.h, c.row, c.column, 200);
        EXPECT_EQ(MLpalm_touch_general1C(image.data(), c.w, c.h, viewOf(table), &probability, 50),
                  c.expected);
        // 4000 against 2010, or 0 against it: the softmax leaves 0 or 99 per cent.
        EXPECT_EQ(probability, c.expected == 1 ? 0 : 99);
    }
}

// 20v - 2550: with the shift of 2550 the output is 20v, so the decision turns
// between 100 (2000) and 101 (2020) against 2010, for every palm front end.
TEST(DlPalmFront, PalmValueMapping) {
    const V plain = frontPalmProbe(kPalmPlainSteps, std::size(kPalmPlainSteps), kCrop, 2010);
    const V bordered = frontPalmProbe(kPalm616Steps, std::size(kPalm616Steps), kCrop, 2010);
    // The outputs differ by only 10 here, so output 1's share sits just either side of one half
    // and comes back as 49 or 50 per cent.
    for (const unsigned char v : {100, 101}) {
        const int expected = v == 101 ? 1 : 0;
        const Bytes image = withPixel(110, 22, 1, 1, v);
        int32_t p = kSentinel;
        EXPECT_EQ(MLpalm_touch_general1C(image.data(), 110, 22, viewOf(plain), &p, 50), expected);
        EXPECT_EQ(p, expected == 1 ? 49 : 50);
        p = kSentinel;
        EXPECT_EQ(MLpalm_touch_general(image.data(), 110, 22, viewOf(bordered), &p, 50), expected);
        EXPECT_EQ(p, expected == 1 ? 49 : 50);
        EXPECT_EQ(MLpalm_touch_VA616(image.data(), 110, 22, viewOf(bordered)), expected);
    }
    // Equal outputs: the first is not below the second.
    const V equal = frontPalmProbe(kPalm616Steps, std::size(kPalm616Steps), kCrop, 2000);
    EXPECT_EQ(MLpalm_touch_VA616(withPixel(108, 20, 0, 0, 100).data(), 108, 20, viewOf(equal)), 1);
}

// 2v - 255: output 0 carries 2v against 201 in output 1; nothing above 0 is -1.
TEST(DlPalmFront, ImageTypeValueMappingAndNoClass) {
    const V table = probeTable(kSixClassSteps, kCrop, Probe{0, 255, 0, {0, 201, 0, 0, 0, 0}});
    // 112 x 24 puts the crop's origin at (2, 2). A pixel of 100 gives 200, below 201, so class 1
    // wins; 101 gives 202 and class 0.
    EXPECT_EQ(MLimage_type_VA616(withPixel(112, 24, 2, 2, 100).data(), 112, 24, viewOf(table)), 1);
    EXPECT_EQ(MLimage_type_VA616(withPixel(112, 24, 2, 2, 101).data(), 112, 24, viewOf(table)), 0);
    EXPECT_EQ(MLimage_type_VA616(withPixel(112, 24, 1, 2, 101).data(), 112, 24, viewOf(table)), 1);
    const V none = probeTable(kSixClassSteps, kCrop, Probe{0, 255, 0, {0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(MLimage_type_VA616(Bytes(108 * 20, 0).data(), 108, 20, viewOf(none)), -1);
}

TEST(DlPalmFront, PassThroughPlanesKeepTheirOrderAndSize) {
    const ml_shape two{2, kPalmWidth, kPalmHeight};
    const V table = frontPalmProbe(kPalmPlainSteps, std::size(kPalmPlainSteps), two, 2010, 1);
    // These front ends take values already mapped: -2550 stands for a black pixel and is brought
    // to 0 by the table's shift. The planes lie one after the other, so index 108 * 20 is the
    // first value of the second, which source 1 reads.
    V planes(2 * 108 * 20, -2550);
    planes[108 * 20] = 5000 - 2550;
    int32_t p = kSentinel;
    EXPECT_EQ(MLpalm_touch_general2C(planes.data(), 1, 1, viewOf(table), &p, 50), 1);
    EXPECT_EQ(p, 0);
    planes[108 * 20] = -2550;
    planes[0] = 5000 - 2550;
    // With the bright value in the first plane output 0 stays at 0, so 2010 wins. The size
    // arguments, 1 x 1 before and 999 x 999 now, do not lead to a refusal.
    EXPECT_EQ(MLpalm_touch_general2C(planes.data(), 999, 999, viewOf(table), &p, 50), 0);
    EXPECT_EQ(p, 99);

    const ml_shape zu{1, kPalmZU617Width, kPalmZU617Height};
    const V zuTable = frontPalmProbe(kPalmPlainSteps, std::size(kPalmPlainSteps), zu, 2010);
    V plane(132 * 32, -2550);
    plane[0] = 5000 - 2550;
    EXPECT_EQ(MLpalm_touch_ZU617(plane.data(), 132, 32, viewOf(zuTable), &p, 50), 1);
    p = kSentinel;
    // One row too few gives -1, and the probability is set to 0 rather than left at its old value.
    EXPECT_EQ(MLpalm_touch_ZU617(plane.data(), 132, 31, viewOf(zuTable), &p, 50), -1);
    EXPECT_EQ(p, 0);
}

TEST(DlPalmFront, UndersizedImagesAreRefusedUnread) {
    // The tables have their full length, so only the image size can cause the refusals in the
    // loop.
    const V plain(kPalmGeneral1CWeights, 0), bordered(kPalm616Weights, 0);
    const V six(kSixClasses616Weights, 0);
    const std::pair<int, int> sizes[] = {{107, 20}, {108, 19}, {0, 0}, {200, 5}};
    for (const auto& s : sizes) {
        // The extra byte gives the 0 x 0 case a non-empty buffer, so its refusal does not come
        // from a null pointer.
        const Bytes image(static_cast<size_t>(s.first * s.second) + 1, 0);
        int32_t p = kSentinel;
        EXPECT_EQ(MLimage_type_VA616(image.data(), s.first, s.second, viewOf(six)),
                  G3_ERR_ARGUMENT);
        EXPECT_EQ(MLpalm_touch_VA616(image.data(), s.first, s.second, viewOf(bordered)),
                  G3_ERR_ARGUMENT);
        EXPECT_EQ(MLpalm_touch_general(image.data(), s.first, s.second, viewOf(bordered), &p, 50),
                  G3_ERR_ARGUMENT);
        EXPECT_EQ(MLpalm_touch_general1C(image.data(), s.first, s.second, viewOf(plain), &p, 50),
                  G3_ERR_ARGUMENT);
        EXPECT_EQ(p, 0);
    }
    // A short table is the network's refusal, passed on.
    int32_t p = kSentinel;
    EXPECT_EQ(MLpalm_touch_general1C(Bytes(108 * 20).data(), 108, 20,
                                     dl_weights{plain.data(), plain.size() - 1}, &p, 50),
              G3_ERR_LENGTH);
}

}  // namespace
