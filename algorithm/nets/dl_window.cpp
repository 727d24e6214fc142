/*
 * Slides small windows over a plane without padding it. Most functions just build a table of
 * distances from the window's top left value to each tap, then pass it to windowPass with the tap
 * count, the window's extent and the stride. The scaled variant has its own loop, because each sum
 * goes through a float before it is added to the output.
 */
#include <cmath>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using namespace dl_kernel;

namespace {

// Truncates toward zero; values beyond 32 bits saturate and NaN gives 0.
int32_t truncateScaled(float v) {
    // Tested first: NaN fails both comparisons below and would reach a cast that is undefined for
    // it.
    if (std::isnan(v)) {
        return 0;
    }
    // The bound is 2^31 because INT32_MAX has no exact float; the next float below, 2147483520,
    // still fits.
    if (v >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

void dl_rn_convolution(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                       int stride) {
    ptrdiff_t offsets[9];
    window3x3(W, 1, offsets);
    windowPass(in, W, H, out, taps, offsets, 9, 3, stride);
}

void dl_rn_convolution_stride1_s16(const int16_t* in16, int W, int H, int32_t* out,
                                   const int32_t* taps) {
    ptrdiff_t offsets[9];
    window3x3(W, 1, offsets);
    windowPass(in16, W, H, out, taps, offsets, 9, 3, 1);
}

void dl_rn_convolution_kernal_5(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride) {
    ptrdiff_t offsets[25];
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            // For W = 10, row 2 and column 3 give 23.
            offsets[r * 5 + c] = static_cast<ptrdiff_t>(r) * W + c;
        }
    }
    windowPass(in, W, H, out, taps, offsets, 25, 5, stride);
}

void dl_rn_convolution_dilation(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride) {
    ptrdiff_t offsets[9];
    window3x3(W, 2, offsets);
    // Taps two apart sit at 0, 2 and 4, so nine of them span 5 values each way.
    windowPass(in, W, H, out, taps, offsets, 9, 5, stride);
}

void dl_rn_convolution_vertical(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride) {
    // The middle column of a 3 x 3 window. Keeping extent 3 gives the same output size as the full
    // window.
    const ptrdiff_t offsets[3] = {1, static_cast<ptrdiff_t>(W) + 1,
                                  2 * static_cast<ptrdiff_t>(W) + 1};
    windowPass(in, W, H, out, taps, offsets, 3, 3, stride);
}

void dl_rn_convolution_horizontal(const int32_t* in, int W, int H, int32_t* out,
                                  const int32_t* taps, int stride) {
    // The middle row of the same 3 x 3 window.
    const ptrdiff_t offsets[3] = {W, static_cast<ptrdiff_t>(W) + 1, static_cast<ptrdiff_t>(W) + 2};
    windowPass(in, W, H, out, taps, offsets, 3, 3, stride);
}

void dl_rn_convolution_uint8(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                             int stride, float scale) {
    const int ow = windowCount(W, 3, stride);
    const int oh = windowCount(H, 3, stride);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            const int32_t* corner =
                in + static_cast<ptrdiff_t>(y) * stride * W + static_cast<ptrdiff_t>(x) * stride;
            // Unsigned, so overflow wraps instead of being undefined.
            uint32_t sum = 0;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    sum += u32(taps[r * 3 + c]) * u32(corner[static_cast<ptrdiff_t>(r) * W + c]);
                }
            }
            int32_t& o = out[static_cast<ptrdiff_t>(y) * ow + x];
            // Adds to what `out` holds, so the caller must initialise it. Truncation happens per
            // call: two sums of 7 at scale 0.5 add 3 + 3 = 6, not 7.
            o = s32(u32(o) + u32(truncateScaled(static_cast<float>(s32(sum)) * scale)));
        }
    }
}

void dl_convolution(const int32_t* in, int n, int32_t* out, const int32_t* taps) {
    dl_rn_convolution(in, n, n, out, taps, 1);
}
