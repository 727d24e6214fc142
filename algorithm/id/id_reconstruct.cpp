/*
 * Rebuilds an image in a fresh buffer and leaves the source unchanged. The copy goes through
 * phase_1_process_c, then its grey levels are remapped to match a default distribution, and last a
 * separable kernel smooths it. The order matters, because the histogram has to describe the pixels
 * as the first phase left them. The helpers here take height before width, unlike
 * IPreconstruct_image_int.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int kSmoothRadius = 3;
constexpr int kMatchTotal = 1024;

// Index i of a line of n mirrored about its ends, the end samples not repeated.
int mirrored(int i, int n) {
    // One reflection is enough only while the kernel radius is below n, which separable_filter_int
    // checks for both directions. With n = 5, index -1 reads 1 and index 5 reads 3.
    if (i < 0) {
        return -i;
    }
    return i >= n ? 2 * (n - 1) - i : i;
}

// One pass of the symmetric kernel over a line of n samples step apart; each
// weighted pair is divided on its own, as the weights were made for.
void filterLine(const unsigned char* in, unsigned char* out, int n, ptrdiff_t step,
                const int32_t* half, int r) {
    const auto at = [in, n, step](int i) { return int64_t{in[mirrored(i, n) * step]}; };
    for (int i = 0; i < n; ++i) {
        int64_t v = at(i) * half[r] / 1024;
        for (int t = 0; t < r; ++t) {
            v += (at(i - r + t) + at(i + r - t)) * half[t] / 1024;
        }
        out[i * step] = static_cast<unsigned char>(v);
    }
}

}  // namespace

// Ordered from the outermost pair to the centre. 2 x (72 + 134 + 195) + 221 = 1023 stays under the
// divisor 1024, so a result fits a byte; a flat 100 leaves one pass as 21 + 38 + 26 + 14 = 99.
constexpr std::array<int32_t, 4> gaussian_filter_r3 = {72, 134, 195, 221};

void separable_filter_int(unsigned char* data, int height, int width, const int32_t* halfKernel,
                          int r) {
    if (data == nullptr || halfKernel == nullptr || !detail::imageUsable(width, height) || r < 0 ||
        r >= width || r >= height) {
        return;
    }
    // The row pass writes here and the column pass reads from here, so neither reads samples it
    // has already overwritten. Without this memory the image stays unfiltered.
    auto* across = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(width) * height));
    if (across == nullptr) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
        filterLine(data + row, across + row, width, 1, halfKernel, r);
    }
    for (int x = 0; x < width; ++x) {
        filterLine(across + x, data + x, height, width, halfKernel, r);
    }
    KSFree(across);
}

// The result is null for unusable input or when memory is out; otherwise the caller owns it.
unsigned char* IPreconstruct_image_int(const unsigned char* src, int width, int height,
                                       int passes) {
    if (src == nullptr || !detail::imageUsable(width, height)) {
        return nullptr;
    }
    const int count = width * height;
    auto* img = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(count)));
    if (img == nullptr) {
        return nullptr;
    }
    std::memcpy(img, src, static_cast<size_t>(count));
    phase_1_process_c(img, height, width, passes);
    int32_t hist[256] = {};
    fill_hist_table_byte(img, count, hist);
    int32_t map[256] = {};
    hist_match_int(hist, kMatchTotal, count, default_hist_cdf.data(), map);
    for (int i = 0; i < count; ++i) {
        img[i] = static_cast<unsigned char>(map[img[i]]);
    }
    separable_filter_int(img, height, width, gaussian_filter_r3.data(), kSmoothRadius);
    return img;
}

}  // namespace idsys
