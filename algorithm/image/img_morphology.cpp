#include <cstring>

#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"

namespace img_util {

void dilated_3x3(const unsigned char* src, unsigned char* dst, int width, int height,
                 int threshold) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    std::memset(dst, 0, static_cast<size_t>(n));
    // Border pixels never seed.
    for (int y = 1; y < height - 1; ++y) {
        const unsigned char* row = src + static_cast<size_t>(y) * width;
        for (int x = 1; x < width - 1; ++x) {
            if (row[x] < threshold) {
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy) {
                unsigned char* out = dst + static_cast<size_t>(y + dy) * width + x;
                out[-1] = 255;
                out[0] = 255;
                out[1] = 255;
            }
        }
    }
}

// The dual of the dilation: dilate where the source lies below the threshold and
// invert. The work value threshold - 1 is taken in 8 bits, as the masks are.
void erode_3x3(const unsigned char* src, unsigned char* dst, int width, int height, int threshold) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    auto* work = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(n)));
    if (work == nullptr) {
        return;
    }
    const auto inside = static_cast<unsigned char>(threshold - 1);
    const auto outside = static_cast<unsigned char>(threshold);
    for (int i = 0; i < n; ++i) {
        work[i] = src[i] >= threshold ? inside : outside;
    }
    dilated_3x3(work, dst, width, height, threshold);
    for (int i = 0; i < n; ++i) {
        dst[i] = dst[i] == 255 ? 0 : 255;
    }
    KSFree(work);
}

}  // namespace img_util
