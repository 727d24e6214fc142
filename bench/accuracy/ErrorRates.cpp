/*
 * Turns genuine and impostor scores into error rates, a printed histogram and a drawn curve. The
 * constructor sorts both lists, and the binary searches and the front and back lookups elsewhere
 * rely on that order. curve evaluates at() for each candidate threshold, and fnmrAtFmr,
 * equalErrorRate and drawDetCurve walk the points it returns. The curve is not cached, so each of
 * these calls builds it anew.
 */
#include "bench/accuracy/ErrorRates.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace accuracy {

namespace {

// Share of sorted scores below the threshold.
double shareBelow(const std::vector<int>& sorted, int threshold) {
    if (sorted.empty()) {
        return 0.0;
    }
    // Finds the first score that is not below the threshold, so an equal score counts as accepted.
    // For 10, 20, 20, 30 and threshold 20 the index is 1 and the share 0.25.
    const auto below = std::lower_bound(sorted.begin(), sorted.end(), threshold) - sorted.begin();
    return static_cast<double>(below) / static_cast<double>(sorted.size());
}

}  // namespace

ErrorRates::ErrorRates(std::vector<int> genuine, std::vector<int> impostor)
    : genuine_(std::move(genuine)), impostor_(std::move(impostor)) {
    std::sort(genuine_.begin(), genuine_.end());
    std::sort(impostor_.begin(), impostor_.end());
}

OperatingPoint ErrorRates::at(int threshold) const {
    // Without impostors the subtraction would give an FMR of 1, so that case is set to 0.
    return {threshold, impostor_.empty() ? 0.0 : 1.0 - shareBelow(impostor_, threshold),
            shareBelow(genuine_, threshold)};
}

std::vector<OperatingPoint> ErrorRates::curve() const {
    std::vector<int> thresholds;
    for (const std::vector<int>* scores : {&genuine_, &impostor_}) {
        for (int score : *scores) {
            thresholds.push_back(score);
            // The next integer is the lowest threshold that rejects this score. Genuine 5 and
            // impostor 3 give the thresholds 3, 4, 5 and 6.
            thresholds.push_back(score + 1);
        }
    }
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    std::vector<OperatingPoint> points;
    points.reserve(thresholds.size());
    for (int threshold : thresholds) {
        points.push_back(at(threshold));
    }
    return points;
}

OperatingPoint ErrorRates::fnmrAtFmr(double fmr) const {
    // One above the highest impostor score the FMR is 0, which gives a starting point for any
    // non-negative limit. The rates written here are placeholders that the next line replaces.
    OperatingPoint best{impostor_.empty() ? 0 : impostor_.back() + 1, 0.0, 1.0};
    best = at(best.threshold);
    for (const OperatingPoint& point : curve()) {
        if (point.fmr <= fmr && point.fnmr < best.fnmr) {
            best = point;
        }
    }
    return best;
}

OperatingPoint ErrorRates::equalErrorRate() const {
    OperatingPoint crossing{0, 1.0, 0.0};
    double gap = 2.0;
    for (const OperatingPoint& point : curve()) {
        // The rates move in steps and may never be equal, so the smallest gap is taken, the lowest
        // threshold winning a tie. Rates of 0.10 and 0.06 are reported as 0.08. Without scores the
        // result is threshold 0 and rate 0.5.
        if (std::fabs(point.fmr - point.fnmr) < gap) {
            gap = std::fabs(point.fmr - point.fnmr);
            crossing = point;
        }
    }
    const double rate = (crossing.fmr + crossing.fnmr) / 2.0;
    return {crossing.threshold, rate, rate};
}

void ErrorRates::printDistributions(std::FILE* out, int bins) const {
    const int top =
        std::max(genuine_.empty() ? 0 : genuine_.back(), impostor_.empty() ? 0 : impostor_.back());
    const int bottom = std::min(genuine_.empty() ? 0 : genuine_.front(),
                                impostor_.empty() ? 0 : impostor_.front());
    // Needs a positive bin count. Rounding up past the quotient keeps the rows within that count:
    // scores 0 to 99 in 10 bins give 99 / 10 + 1 = 10, so the rows run from 0..9 to 90..99.
    const int width = std::max(1, (top - bottom) / bins + 1);
    std::fprintf(out, "%-17s %9s %9s\n", "score", "genuine", "impostor");
    for (int low = bottom; low <= top; low += width) {
        const auto count = [&](const std::vector<int>& sorted) {
            return std::lower_bound(sorted.begin(), sorted.end(), low + width) -
                   std::lower_bound(sorted.begin(), sorted.end(), low);
        };
        const std::string range = std::to_string(low) + ".." + std::to_string(low + width - 1);
        std::fprintf(out, "%-17s %9td %9td\n", range.c_str(), count(genuine_), count(impostor_));
    }
}

GreyImage drawDetCurve(const ErrorRates& rates) {
    constexpr int kSide = 400;
    constexpr int kMargin = 20;
    constexpr double kDecades = 4.0;
    GreyImage image{kSide, kSide, std::vector<uint8_t>(kSide * kSide, 255)};
    const auto plot = [&](int x, int y, uint8_t grey) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) {
            image.pixels[static_cast<size_t>(y) * kSide + x] = grey;
        }
    };
    const int span = kSide - 2 * kMargin;
    // log10 of a rate from 1e-4 (left, bottom) to 1 (right, top).
    const auto position = [&](double rate) {
        // Zero has no logarithm, so rates below 1e-4 are drawn on the edge. A rate of 0.01 gives
        // -2 + 4 = 2 decades, which is 180 of the 360 pixels.
        const double decade = std::log10(std::max(rate, 1e-4)) + kDecades;
        return static_cast<int>(std::lround(decade / kDecades * span));
    };
    for (int d = 0; d <= kDecades; ++d) {
        const int at = d * span / static_cast<int>(kDecades);
        for (int i = 0; i <= span; ++i) {
            plot(kMargin + at, kMargin + i, 190);
            plot(kMargin + i, kSide - kMargin - at, 190);
        }
    }
    int lastX = -1;
    int lastY = -1;
    for (const OperatingPoint& point : rates.curve()) {
        const int x = kMargin + position(point.fmr);
        const int y = kSide - kMargin - position(point.fnmr);
        // A negative lastX marks the first point, which is plotted alone. Later ones are joined
        // with as many steps as the longer axis distance, so the line has no gaps.
        const int steps = lastX < 0 ? 0 : std::max(std::abs(x - lastX), std::abs(y - lastY));
        for (int s = 0; s <= steps; ++s) {
            const double t = steps == 0 ? 1.0 : static_cast<double>(s) / steps;
            const int px = static_cast<int>(std::lround(lastX + (x - lastX) * t));
            const int py = static_cast<int>(std::lround(lastY + (y - lastY) * t));
            plot(steps == 0 ? x : px, steps == 0 ? y : py, 0);
        }
        lastX = x;
        lastY = y;
    }
    return image;
}

}  // namespace accuracy
