#ifndef ALGORITHM_ID_ID_WINDOW_H
#define ALGORITHM_ID_ID_WINDOW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/idsys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/platform/KernelSysLib.h"

// Running-window plumbing of the ID filters.
namespace idsys::detail {

inline bool imageUsable(int width, int height) {
    return width > 0 && height > 0 && static_cast<int64_t>(width) * height <= kIdMaxPixels;
}

// Clipped window sums of byte rows that the caller may overwrite as the pass goes
// on: entry(y, copy) writes row y's values into copy when the row enters the
// window, and the row leaves the column sums from that copy. store(y, x, sum,
// count) gets every pixel's window. False when memory is out (nothing stored).
template <typename Entry, typename Store>
bool byteWindowSums(int width, int height, int radius, Entry entry, Store store) {
    radius = img_util::detail::clampRadius(radius, width, height);
    const int kept = std::min(height, 2 * radius + 1);
    auto* colsum = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(width), sizeof(int32_t)));
    auto* ring = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(kept) * width));
    const bool ok = colsum != nullptr && ring != nullptr;
    if (ok) {
        img_util::detail::boxSum(
            colsum, width, height, radius,
            [&](int32_t* sums, int y, int sign) {
                unsigned char* copy = ring + static_cast<size_t>(y % kept) * width;
                if (sign > 0) {
                    entry(y, copy);
                }
                img_util::detail::addColumns(sums, width, sign,
                                             [copy](int x) { return int32_t{copy[x]}; });
            },
            store);
    }
    KSFree(colsum);
    KSFree(ring);
    return ok;
}

// The entry of a plain in-place filter: the row as it is.
inline auto copyRowOf(const unsigned char* const* img, int width) {
    return [img, width](int y, unsigned char* copy) { std::copy(img[y], img[y] + width, copy); };
}

}  // namespace idsys::detail

#endif
