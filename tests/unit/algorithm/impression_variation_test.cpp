// Impressions of one finger whose ridges are wider or thinner, as pressure and moisture
// make them, move the algorithm's descriptors far apart; a change of contrast does not.
// Real prints show the same: true keypoint pairs of two impressions lie far apart in
// descriptor bits.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "algorithm/api/g3api_extract.h"
#include "algorithm/features/g3_features.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;

struct FeaturesFree {
    void operator()(g3_features* set) const { g3_free_features(set); }
};
using Features = std::unique_ptr<g3_features, FeaturesFree>;

// The same touch of a finger (placement, pressure, distortion and noise), with the skin's
// moisture and contrast as given.
Bytes touchWith(uint64_t finger, double moisture, double contrastMin) {
    fpsynth::TouchOptions options;
    options.wholeCoverageShare = 1.0;
    options.variation.moisture = moisture;
    options.variation.ridgeWidth = fpsynth::realImpressionVariation().ridgeWidth;
    options.variation.contrastMin = contrastMin;
    const fpsynth::GreyImage image =
        fpsynth::takeTouch(synthtest::sharedFinger(finger), 7, session_util::kSensor, options)
            ->image;
    return Bytes(image.pixels.begin(), image.pixels.end());
}

Features featuresOf(Bytes image) {
    g3_features* set = nullptr;
    EXPECT_EQ(g3_extract_image(image.data(), session_util::kWidth, session_util::kHeight, &set),
              G3_OK);
    return Features(set);
}

// Mean differing descriptor bits of the keypoints found at the same place in both sets.
double samePlaceBits(const g3_features& a, const g3_features& b, int& pairs) {
    const int bytes = g3_descriptor_length(g_opt, a.descriptor_type);
    long bits = 0;
    pairs = 0;
    for (int i = 0; i < a.point_count; ++i) {
        for (int j = 0; j < b.point_count; ++j) {
            const g3_feature_point& p = a.points[i];
            const g3_feature_point& q = b.points[j];
            if (p.angle < 0 || q.angle < 0 || std::abs(p.x - q.x) > 1 || std::abs(p.y - q.y) > 1) {
                continue;
            }
            for (int k = 0; k < bytes; ++k) {
                bits +=
                    __builtin_popcount(static_cast<unsigned>(p.descriptor[k] ^ q.descriptor[k]));
            }
            ++pairs;
            break;
        }
    }
    return pairs > 0 ? static_cast<double>(bits) / pairs : 0.0;
}

class ImpressionVariationTest : public session_util::SessionTest {};

// Ridges 1.5 pixels wider or thinner put the descriptors of keypoints at the same place
// some 90 bits apart, as far as true pairs of real impressions lie; contrast down to 55 %
// moves them about 20.
TEST_F(ImpressionVariationTest, RidgeWidthMovesDescriptorsWhereContrastDoesNot) {
    double widthBits = 0;
    double contrastBits = 0;
    const uint64_t fingers[] = {3, 11, 21};
    for (uint64_t finger : fingers) {
        const Features plain = featuresOf(touchWith(finger, 0.0, 1.0));
        const Features wet = featuresOf(touchWith(finger, 1.0, 1.0));
        const Features dry = featuresOf(touchWith(finger, -1.0, 1.0));
        const Features faint = featuresOf(touchWith(finger, 0.0, 0.55));
        ASSERT_TRUE(plain && wet && dry && faint);
        int pairs[3] = {};
        widthBits += samePlaceBits(*plain, *wet, pairs[0]) + samePlaceBits(*plain, *dry, pairs[1]);
        contrastBits += samePlaceBits(*plain, *faint, pairs[2]);
        for (int found : pairs) {
            EXPECT_GE(found, 30) << "finger " << finger;
        }
    }
    widthBits /= 2.0 * std::size(fingers);
    contrastBits /= std::size(fingers);
    EXPECT_GE(widthBits, 70.0);
    EXPECT_GE(widthBits, 3.0 * contrastBits) << widthBits << " against " << contrastBits;
}

}  // namespace
