#ifndef TESTS_UNIT_ALGORITHM_SYNTHETIC_FEATURES_UTIL_H
#define TESTS_UNIT_ALGORITHM_SYNTHETIC_FEATURES_UTIL_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/features/g3_features.h"
#include "unit/algorithm/feature_set_util.h"

// Feature sets of made-up fingers: keypoints with random 486-bit descriptors,
// and further touches of the same finger that are turned, shifted, a little
// noisy, and lose and gain a few points.
namespace synthetic {

constexpr int kDescriptorBits = 486;
constexpr int kWidth = 107;  // the resampled touch of the host-matching sensor
constexpr int kHeight = 86;

struct Touch {
    int rotation = 0;  // degrees, about the image centre
    int dx = 0;
    int dy = 0;
    int flipped_bits = 0;  // per descriptor
    int dropped = 0;       // points of the finger not seen
    int added = 0;         // points seen that the finger did not show before
};

inline void randomDescriptor(std::mt19937& rng, g3_feature_point& p) {
    for (int b = 0; b < 64; ++b) {
        p.descriptor[b] = 0;
    }
    for (int bit = 0; bit < kDescriptorBits; ++bit) {
        if ((rng() & 1) != 0) {
            p.descriptor[bit / 8] = static_cast<uint8_t>(p.descriptor[bit / 8] | 1 << (bit % 8));
        }
    }
}

inline g3_feature_point randomPoint(std::mt19937& rng, int width, int height) {
    g3_feature_point p = feature_util::point(
        static_cast<int>(8 + rng() % (width - 16)), static_cast<int>(8 + rng() % (height - 16)),
        static_cast<int>(rng() % 360), static_cast<int>(200 + rng() % 7000),
        static_cast<int>(rng() % 2));
    randomDescriptor(rng, p);
    return p;
}

// Points at least 4 pixels apart in x or y.
inline bool crowded(const std::vector<g3_feature_point>& points, const g3_feature_point& p) {
    for (const g3_feature_point& q : points) {
        if (std::abs(q.x - p.x) < 4 && std::abs(q.y - p.y) < 4) {
            return true;
        }
    }
    return false;
}

inline feature_util::Set finger(std::mt19937& rng, int count, int width = kWidth,
                                int height = kHeight) {
    std::vector<g3_feature_point> points;
    while (static_cast<int>(points.size()) < count) {
        const g3_feature_point p = randomPoint(rng, width, height);
        if (!crowded(points, p)) {
            points.push_back(p);
        }
    }
    return feature_util::makeSet(points, width, height);
}

inline void flipBits(std::mt19937& rng, g3_feature_point& p, int bits) {
    for (int i = 0; i < bits; ++i) {
        const int bit = static_cast<int>(rng() % kDescriptorBits);
        p.descriptor[bit / 8] = static_cast<uint8_t>(p.descriptor[bit / 8] ^ 1 << (bit % 8));
    }
}

inline feature_util::Set touchOf(const g3_features* finger, std::mt19937& rng, const Touch& t) {
    const double turn = t.rotation * 3.14159265358979323846 / 180.0;
    const double cx = finger->width / 2.0;
    const double cy = finger->height / 2.0;
    std::vector<g3_feature_point> points;
    for (int i = t.dropped; i < finger->point_count; ++i) {
        g3_feature_point p = finger->points[i];
        const double x = p.x - cx;
        const double y = p.y - cy;
        p.x = static_cast<int>(std::lround(cx + x * std::cos(turn) - y * std::sin(turn) + t.dx));
        p.y = static_cast<int>(std::lround(cy + x * std::sin(turn) + y * std::cos(turn) + t.dy));
        p.angle = static_cast<int16_t>((p.angle + t.rotation + 360) % 360);
        flipBits(rng, p, t.flipped_bits);
        points.push_back(p);
    }
    for (int i = 0; i < t.added; ++i) {
        points.push_back(randomPoint(rng, finger->width, finger->height));
    }
    return feature_util::makeSet(points, finger->width, finger->height);
}

}  // namespace synthetic

#endif
