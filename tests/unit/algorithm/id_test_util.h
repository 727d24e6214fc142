#ifndef TESTS_UNIT_ALGORITHM_ID_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_ID_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/img_test_util.h"

// A signed 32-bit ID image owned by the test.
class IdIntImage {
  public:
    IdIntImage(int width, int height) : rows_(idsys::IDAllocIntImage(width, height)) {
        EXPECT_NE(rows_, nullptr);
    }
    ~IdIntImage() { idsys::IDFreeImage(rows_, 0); }
    IdIntImage(const IdIntImage&) = delete;
    IdIntImage& operator=(const IdIntImage&) = delete;
    int32_t** rows() const { return rows_; }
    int32_t& at(int x, int y) const { return rows_[y][x]; }

  private:
    int32_t** rows_;
};

// Straight stripes whose grey level changes along the direction normalDegrees
// (from the x axis toward the rows' y axis), so the ridges run a quarter turn
// from it.
inline void drawStripes(const TestImage& img, double normalDegrees, double period, int amplitude) {
    const double a = normalDegrees * M_PI / 180.0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const double phase = 2.0 * M_PI * (x * std::cos(a) + y * std::sin(a)) / period;
            img.at(x, y) =
                static_cast<unsigned char>(std::lround(128 + amplitude * std::cos(phase)));
        }
    }
}

// The ridge orientation of such stripes in steps of 1.5 degrees.
inline int ridgeSteps(double normalDegrees) {
    const int steps = static_cast<int>(std::lround((normalDegrees + 90.0) / 1.5));
    return ((steps % 120) + 120) % 120;
}

// Distance of two orientations on the 120-step half circle.
inline int orientDistance(int a, int b) {
    const int d = std::abs(a - b) % 120;
    return d < 120 - d ? d : 120 - d;
}

// The 1-4-1 gradient moments of pixel (x, y), which must have all neighbours.
struct PixelMoments {
    int64_t xx;
    int64_t yy;
    int64_t xy;
};
inline PixelMoments gradientAt(const TestImage& img, int x, int y) {
    auto p = [&img](int i, int k) { return static_cast<int>(img.at(i, k)); };
    const int gx = (p(x + 1, y - 1) + 4 * p(x + 1, y) + p(x + 1, y + 1)) -
                   (p(x - 1, y - 1) + 4 * p(x - 1, y) + p(x - 1, y + 1));
    const int gy = (p(x - 1, y + 1) + 4 * p(x, y + 1) + p(x + 1, y + 1)) -
                   (p(x - 1, y - 1) + 4 * p(x, y - 1) + p(x + 1, y - 1));
    return {int64_t{gx} * gx, int64_t{gy} * gy, int64_t{gx} * gy};
}

// Orientation steps of the doubled-angle mean gradient, in floating point.
inline double orientOfMoments(double u, double v, double w) {
    const double gradient = std::atan2(2.0 * w, u - v) / 2.0 * 180.0 / M_PI;
    return std::fmod((gradient + 90.0) / 1.5 + 240.0, 120.0);
}

#endif
