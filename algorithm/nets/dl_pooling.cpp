#include <algorithm>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using dl_kernel::area;

namespace {

int pooledSide(int length, int mode) {
    return mode >= 1 ? (length + 1) / 2 : length / 2;
}

// Pools one plane whose rows lie inStride values apart into rows outStride
// apart. Each row is first paired in place (even column := the larger of it and
// its right neighbour; a last odd column keeps its value), then row pairs are
// merged; a lone last row stands alone in ceil mode and is dropped in floor mode.
void poolPlane(int32_t* in, ptrdiff_t inStride, int width, int height, int32_t* out,
               ptrdiff_t outStride, int mode) {
    if (width < 0 || height < 1) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        int32_t* row = in + y * inStride;
        for (int j = 0; j < width / 2; ++j) {
            row[2 * j] = std::max(row[2 * j], row[2 * j + 1]);
        }
    }
    const int ow = pooledSide(width, mode);
    for (int y = 0; y < height; y += 2, out += outStride) {
        const int32_t* top = in + y * inStride;
        if (y + 1 < height) {
            const int32_t* bottom = top + inStride;
            for (int x = 0; x < ow; ++x) {
                out[x] = std::max(top[2 * x], bottom[2 * x]);
            }
        } else if (mode >= 1) {
            for (int x = 0; x < ow; ++x) {
                out[x] = top[2 * x];
            }
        }
    }
}

}  // namespace

void _dl_max_pools_flexible(int32_t* in, int width, int height, int32_t* out, int channels,
                            int mode) {
    const ptrdiff_t inPlane = area(width, height);
    const ptrdiff_t outPlane = area(pooledSide(width, mode), pooledSide(height, mode));
    for (int c = 0; c < channels; ++c) {
        _dl_max_pool_flexible(in + c * inPlane, width, height, out + c * outPlane, mode);
    }
}

void _dl_max_pool_flexible(int32_t* in, int width, int height, int32_t* out, int mode) {
    poolPlane(in, width, width, height, out, pooledSide(width, mode), mode);
}

void _dl_max_pools(int32_t* in, int width, int height, int32_t* out, int channels) {
    _dl_max_pools_flexible(in, width, height, out, channels, 1);
}

void dl_max_pools(int32_t* in, int n, int32_t* out, int channels) {
    const ptrdiff_t outPlane = area(n / 2, n / 2);
    for (int c = 0; c < channels; ++c) {
        dl_max_pool(in + c * area(n, n), n, out + c * outPlane);
    }
}

// Square planes pool whole windows only, as floor mode does.
void dl_max_pool(int32_t* in, int n, int32_t* out) {
    _dl_max_pool_flexible(in, n, n, out, 0);
}

void _dl_max_pools_flexible_typical(int32_t* in, int w, int h, int32_t* out, int channels,
                                    int mode) {
    const int ow = pooledSide(w, mode);
    const int oh = pooledSide(h, mode);
    const ptrdiff_t inPlane = area(w + 2, h + 2);
    const ptrdiff_t outPlane = area(ow + 2, oh + 2);
    for (int c = 0; c < channels; ++c) {
        poolPlane(in + c * inPlane + w + 3, w + 2, w, h, out + c * outPlane + ow + 3, ow + 2, mode);
    }
}

// Rows are compacted in place (value k / 2 := the larger of values k and k + 1),
// so an odd last column meets the zero right border and an odd last row the zero
// bottom border.
void dl_max_pool_typical(int32_t* in, int w, int h, int channels, int32_t* out) {
    if (w < 0 || h < 0) {
        return;
    }
    const int ow = (w + 1) / 2;
    const int oh = (h + 1) / 2;
    const ptrdiff_t W = w + 2;
    for (int c = 0; c < channels; ++c) {
        int32_t* data = in + c * area(w + 2, h + 2) + W + 1;
        int32_t* pooled = out + c * area(ow + 2, oh + 2) + ow + 3;
        for (int y = 0; y < h; ++y) {
            int32_t* row = data + y * W;
            for (int k = 0; k < w; k += 2) {
                row[k / 2] = std::max(row[k], row[k + 1]);
            }
        }
        for (int y = 0; y < h; y += 2, pooled += ow + 2) {
            const int32_t* top = data + y * W;
            for (int x = 0; x < ow; ++x) {
                pooled[x] = std::max(top[x], top[x + W]);
            }
        }
    }
}
