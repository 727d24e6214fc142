/*
 * Reorders, repeats, appends or unwraps planes of 32-bit values without changing a value. Inputs
 * are packed planes one after another, except in the typical variants, whose planes carry a
 * one-cell border and so have rows of w + 2 values. Callers own the buffers and must size them for
 * the result.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using dl_kernel::area;

// Pixel by pixel, all channels of a pixel together.
void flatten(const int32_t* in, int width, int height, int32_t* out, int channels) {
    const ptrdiff_t plane = area(width, height);
    for (int c = 0; c < channels; ++c) {
        const int32_t* src = in + c * plane;
        for (ptrdiff_t k = 0; k < plane; ++k) {
            // With 2 channels, value 3 of channel 1 lands at 3 * 2 + 1 = 7.
            out[k * channels + c] = src[k];
        }
    }
}

void up_sampling(const int32_t* in, int width, int height, int32_t* out, int fx, int fy,
                 int channels) {
    // The factors are divisors below, so zero is refused along with negatives.
    if (width < 0 || height < 0 || fx < 1 || fy < 1) {
        return;
    }
    const ptrdiff_t outWidth = static_cast<ptrdiff_t>(width) * fx;
    for (int c = 0; c < channels; ++c) {
        const int32_t* src = in + c * area(width, height);
        for (int Y = 0; Y < height * fy; ++Y) {
            const int32_t* row = src + static_cast<ptrdiff_t>(Y / fy) * width;
            for (ptrdiff_t X = 0; X < outWidth; ++X) {
                // Dividing the output position by the factor repeats values: with fx = 2 a row a,
                // b becomes a, a, b, b.
                out[X] = row[X / fx];
            }
            // Never reset between channels, so the enlarged planes follow each other without gaps.
            out += outWidth;
        }
    }
}

// Appends `add` planes behind the `have` already in `buf`, which needs room for both, and returns
// where the new ones start.
int32_t* merge_layer(int32_t* buf, const int32_t* src, int width, int height, int have, int add) {
    const ptrdiff_t plane = area(width, height);
    int32_t* at = buf + have * plane;
    // Keeps a negative count from turning into a huge size; the position is returned even if
    // nothing is copied.
    if (plane > 0 && add > 0) {
        std::memcpy(at, src, static_cast<size_t>(plane * add) * sizeof(int32_t));
    }
    return at;
}

// Factor 2: input channel (2 dy + dx) G + k gives the (dx, dy) phase of output k.
void subpixel(const int32_t* in, int width, int height, int32_t* out, int channels) {
    // With 8 channels groups is 2, and input channel 5 = 2 * 2 + 1 is phase 2 (dy 1, dx 0) of
    // output 1. A remainder below four channels is ignored.
    const int groups = channels / 4;
    const ptrdiff_t plane = area(width, height);
    const ptrdiff_t outWidth = 2 * static_cast<ptrdiff_t>(width);
    for (int k = 0; k < groups; ++k) {
        int32_t* dst = out + k * 4 * plane;
        for (int phase = 0; phase < 4; ++phase) {
            const int32_t* src = in + (phase * groups + k) * plane;
            const int dy = phase / 2;
            const int dx = phase % 2;
            for (int y = 0; y < height; ++y) {
                int32_t* row = dst + (2 * y + dy) * outWidth + dx;
                for (int x = 0; x < width; ++x) {
                    row[2 * x] = src[static_cast<ptrdiff_t>(y) * width + x];
                }
            }
        }
    }
}

void flatten_typical(const int32_t* in, int w, int h, int32_t* out, int channels) {
    for (int c = 0; c < channels; ++c) {
        // Skips the top border row of w + 2 values and one left border cell.
        const int32_t* data = in + c * area(w + 2, h + 2) + w + 3;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                out[(static_cast<ptrdiff_t>(y) * w + x) * channels + c] =
                    data[static_cast<ptrdiff_t>(y) * (w + 2) + x];
            }
        }
    }
}

// Strips the borders: the packed planes.
void flatten_typical_type2(const int32_t* in, int w, int h, int32_t* out, int channels) {
    // Needed because w becomes a memcpy size; flatten_typical has only loops, which negatives
    // never enter.
    if (w < 0 || h < 0) {
        return;
    }
    for (int c = 0; c < channels; ++c) {
        const int32_t* data = in + c * area(w + 2, h + 2) + w + 3;
        for (int y = 0; y < h; ++y) {
            std::memcpy(out + (static_cast<ptrdiff_t>(c) * h + y) * w,
                        data + static_cast<ptrdiff_t>(y) * (w + 2),
                        static_cast<size_t>(w) * sizeof(int32_t));
        }
    }
}
