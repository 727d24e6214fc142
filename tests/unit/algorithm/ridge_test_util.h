#ifndef TESTS_UNIT_ALGORITHM_RIDGE_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_RIDGE_TEST_UTIL_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// A small ridge-pattern maker for extraction tests: dark sinusoid ridges bent
// around a centre (a loop-like curvature), with short gaps where ridges end, so
// that the pattern has landmarks. One finger, many touches: a touch places the
// finger at an offset and adds its own noise.
class RidgeFinger {
  public:
    explicit RidgeFinger(unsigned seed, double period = 5.0) : period_(period) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        cx_ = 20 + 40 * u(g);
        cy_ = -30 - 30 * u(g);
        squash_ = 0.6 + 0.5 * u(g);
        tilt_ = (u(g) - 0.5) * 0.6;
        for (int i = 0; i < 14; ++i) {
            gaps_.push_back({-10 + 100 * u(g), -10 + 90 * u(g), 1.2 + 1.5 * u(g)});
        }
    }

    // Grey level at a point of the finger's own frame (pixels).
    double grey(double x, double y) const {
        const double rx = std::cos(tilt_) * (x - cx_) - std::sin(tilt_) * (y - cy_);
        const double ry = std::sin(tilt_) * (x - cx_) + std::cos(tilt_) * (y - cy_);
        const double r = std::sqrt(rx * rx + squash_ * squash_ * ry * ry);
        double ridge = std::cos(2 * M_PI * r / period_);
        for (const Gap& gap : gaps_) {
            const double d2 = (x - gap.x) * (x - gap.x) + (y - gap.y) * (y - gap.y);
            ridge *= 1.0 - std::exp(-d2 / (2 * gap.size * gap.size));
        }
        return 140 + 80 * ridge;
    }

    // A width x height touch whose pixel (i, j) sees the finger at (i + dx, j + dy).
    std::vector<unsigned char> touch(int width, int height, double dx, double dy,
                                     unsigned noiseSeed, int noise = 6) const {
        std::mt19937 g(noiseSeed);
        std::uniform_int_distribution<int> n(-noise, noise);
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height);
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const double v = grey(i + dx, j + dy) + n(g);
                pixels[static_cast<size_t>(j) * width + i] =
                    static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
        return pixels;
    }

  private:
    struct Gap {
        double x;
        double y;
        double size;
    };
    double period_;
    double cx_;
    double cy_;
    double squash_;
    double tilt_;
    std::vector<Gap> gaps_;
};

#endif
