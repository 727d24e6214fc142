#ifndef TESTS_UNIT_SYNTHETIC_SYNTHETIC_TEST_UTIL_H
#define TESTS_UNIT_SYNTHETIC_SYNTHETIC_TEST_UTIL_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/GreyImage.h"

namespace synthtest {

// Fingers take a while to grow: each test binary grows each one once.
inline const fpsynth::Finger& sharedFinger(
    uint64_t seed, fpsynth::PatternClass pattern = fpsynth::PatternClass::Any) {
    static std::map<std::pair<uint64_t, int>, fpsynth::Finger> fingers;
    const auto key = std::make_pair(seed, static_cast<int>(pattern));
    auto found = fingers.find(key);
    if (found == fingers.end()) {
        fpsynth::FingerOptions options;
        options.pattern = pattern;
        found = fingers.emplace(key, *fpsynth::makeFinger(seed, options)).first;
    }
    return found->second;
}

inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3ull;
    }
    return hash;
}

// Bilinear grey level; 232 (empty sensor) beyond the image.
inline double sampleGrey(const fpsynth::GreyImage& image, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double tx = x - x0;
    const double ty = y - y0;
    double sum = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int px = x0 + i;
            const int py = y0 + j;
            const bool inside = px >= 0 && py >= 0 && px < image.width && py < image.height;
            const double value = inside ? image.at(px, py) : 232.0;
            sum += (i ? tx : 1.0 - tx) * (j ? ty : 1.0 - ty) * value;
        }
    }
    return sum;
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0.0;
    double mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double sab = 0.0;
    double saa = 0.0;
    double sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// Doubled angle of the dominant grey-level gradient (across the ridges) in a square window,
// from the structure tensor of central differences: (cos 2a, sin 2a) scaled by coherence.
struct DoubledGradient {
    double c;
    double s;
};

inline DoubledGradient gradientAround(const fpsynth::GreyImage& image, int cx, int cy, int radius) {
    double gxx = 0.0;
    double gyy = 0.0;
    double gxy = 0.0;
    for (int y = std::max(1, cy - radius); y <= std::min(image.height - 2, cy + radius); ++y) {
        for (int x = std::max(1, cx - radius); x <= std::min(image.width - 2, cx + radius); ++x) {
            const double gx = 0.5 * (image.at(x + 1, y) - image.at(x - 1, y));
            const double gy = 0.5 * (image.at(x, y + 1) - image.at(x, y - 1));
            gxx += gx * gx;
            gyy += gy * gy;
            gxy += gx * gy;
        }
    }
    const double norm = gxx + gyy > 0.0 ? gxx + gyy : 1.0;
    return {(gxx - gyy) / norm, 2.0 * gxy / norm};
}

// Ridge period along the gradient through (cx, cy): the spacing of the grey profile's
// crossings of its mean, over 2 * reach pixels.
inline double periodAround(const fpsynth::GreyImage& image, int cx, int cy, int reach) {
    const DoubledGradient g = gradientAround(image, cx, cy, 8);
    const double angle = 0.5 * std::atan2(g.s, g.c);
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    std::vector<double> profile;
    double mean = 0.0;
    for (int t = -reach; t <= reach; ++t) {
        profile.push_back(sampleGrey(image, cx + t * dx, cy + t * dy));
        mean += profile.back();
    }
    mean /= profile.size();
    std::vector<double> crossings;
    for (size_t i = 1; i < profile.size(); ++i) {
        const double a = profile[i - 1] - mean;
        const double b = profile[i] - mean;
        if (a * b < 0.0) {
            crossings.push_back(i - 1 + a / (a - b));
        }
    }
    if (crossings.size() < 2) {
        return 1e9;
    }
    return 2.0 * (crossings.back() - crossings.front()) / (crossings.size() - 1);
}

// How far the ridge direction turns along a circle around (cx, cy), radians: about +pi around
// a core, -pi around a delta, 0 around neither.
inline double ridgeTurnAround(const fpsynth::GreyImage& image, double cx, double cy,
                              double radius) {
    constexpr int kSteps = 72;
    double total = 0.0;
    double previous = 0.0;
    for (int k = 0; k <= kSteps; ++k) {
        const double phi = 2.0 * M_PI * k / kSteps;
        const DoubledGradient g =
            gradientAround(image, static_cast<int>(std::lround(cx + radius * std::cos(phi))),
                           static_cast<int>(std::lround(cy + radius * std::sin(phi))), 6);
        const double doubled = std::atan2(g.s, g.c);
        if (k > 0) {
            double step = doubled - previous;
            step -= 2.0 * M_PI * std::round(step / (2.0 * M_PI));
            total += step;
        }
        previous = doubled;
    }
    return 0.5 * total;
}

}  // namespace synthtest

#endif
