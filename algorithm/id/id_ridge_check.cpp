#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr int kWindow = 8;
constexpr int kFirstSample = 2;
constexpr int kShortestLine = 10;  // lines up to this length cross nothing
constexpr int kCrossings = 4;      // a line crosses ridges with more than this

// A rise and fall this many samples apart is a ridge, closer or further is not.
constexpr int kNearest = 2;
constexpr int kFarthest = 5;

// Whether a line of length samples, step apart from first, crosses ridges.
bool lineCrosses(const unsigned char* first, int length, ptrdiff_t step, int threshold) {
    if (length <= kShortestLine) {
        return false;
    }
    int crossings = 0;
    unsigned char lo = 0;
    unsigned char hi = 0;
    for (int g = kFirstSample; g < length - kWindow;) {
        if (IDFindMinMaxInWindow(first + g * step, kWindow, &lo, &hi, static_cast<int>(step)) >
            threshold) {
            ++crossings;
            g += kWindow + 1;
        } else {
            ++g;
        }
    }
    return crossings > kCrossings;
}

// The test over the n lines around centre: line(i) is the first sample of line
// i, of which there are lines, each length samples step apart.
template <typename Line>
int linesCross(int lines, int centre, int n, int length, ptrdiff_t step, int threshold, Line line) {
    const int64_t h = (static_cast<int64_t>(n) - 1) / 2;
    const int64_t first = centre - h;
    const int64_t last = centre + h;
    if (first < 0 || last >= lines) {
        return 0;
    }
    int crossing = 0;
    for (int64_t i = first; i <= last; ++i) {
        crossing += lineCrosses(line(static_cast<int>(i)), length, step, threshold) ? 1 : 0;
    }
    return crossing >= n / 2 ? 1 : 0;
}

}  // namespace

int IDFindMinMaxInWindow(const unsigned char* first, int n, unsigned char* minOut,
                         unsigned char* maxOut, int step) {
    int lo = 255;
    int hi = 0;
    int loAt = 0;
    int hiAt = 0;
    for (int i = 0; first != nullptr && i < n; ++i) {
        const int v = first[static_cast<ptrdiff_t>(i) * step];
        if (v > hi) {
            hi = v;
            hiAt = i;
        }
        if (v < lo) {
            lo = v;
            loAt = i;
        }
    }
    if (minOut != nullptr) {
        *minOut = static_cast<unsigned char>(lo);
    }
    if (maxOut != nullptr) {
        *maxOut = static_cast<unsigned char>(hi);
    }
    const int apart = hiAt > loAt ? hiAt - loAt : loAt - hiAt;
    return lo < hi && apart >= kNearest && apart <= kFarthest ? hi - lo : 0;
}

int IDCheckRowRidge(const unsigned char* pixels, int width, int height, int centre, int n,
                    int threshold) {
    if (pixels == nullptr || !detail::imageUsable(width, height)) {
        return 0;
    }
    return linesCross(height, centre, n, width, 1, threshold, [pixels, width](int row) {
        return pixels + static_cast<ptrdiff_t>(row) * width;
    });
}

int IDCheckColumnRidge(const unsigned char* pixels, int width, int height, int centre, int n,
                       int threshold) {
    if (pixels == nullptr || !detail::imageUsable(width, height)) {
        return 0;
    }
    return linesCross(width, centre, n, height, width, threshold,
                      [pixels](int column) { return pixels + column; });
}

}  // namespace idsys
