#include <algorithm>
#include <cstdint>

#include "algorithm/platform/g3_matrix.h"

namespace {

// Products of a cell and a 16-bit weight are formed in 64 bits, so cells beyond
// 16 bits give the exact interpolation instead of an overflow; within 16 bits the
// result is the same as with 32-bit products.
int32_t bilinear(const g3_matrix* m, int c, int r, int c1, int r1, int64_t fx, int64_t fy) {
    const int64_t top = (m->rows[r][c] * (65536 - fx) + m->rows[r][c1] * fx) >> 16;
    const int64_t bottom = (m->rows[r1][c] * (65536 - fx) + m->rows[r1][c1] * fx) >> 16;
    return static_cast<int32_t>(((65536 - fy) * top + fy * bottom) >> 16);
}

struct Sample {
    int index;
    int fraction;  // in 1/512, 0 when there is nothing to interpolate
};

// Destination position i samples the source at (i - 0.5) x step / 512, kept in
// units of 1/262144 pixel.
Sample sampleAt(int i, int step, int size) {
    const int64_t position = (static_cast<int64_t>(i) * 512 - 256) * step;
    int index = static_cast<int>(position / 262144);
    const int64_t remainder = position % 262144;
    int fraction = remainder > 0 ? static_cast<int>(remainder / 512) : 0;
    // Shrinking by more than half reaches before the first cell: take the first.
    if (index < 0) {
        index = 0;
        fraction = 0;
    }
    if (index >= size - 1) {
        index = std::min(index, size - 1);
        fraction = 0;
    }
    return {index, fraction};
}

int32_t between(int32_t p, int32_t q, int f) {
    const int64_t v =
        ((512 - f) * static_cast<int64_t>(p) + f * static_cast<int64_t>(q) + 256) >> 9;
    return static_cast<int32_t>(v & 0x3FFF);
}

// The sum of four weighted cells is taken modulo 2^32 and shifted unsigned.
int32_t within(const g3_matrix* src, Sample r, Sample c) {
    const uint32_t fx = static_cast<uint32_t>(c.fraction);
    const uint32_t fy = static_cast<uint32_t>(r.fraction);
    const uint32_t a00 = static_cast<uint32_t>(src->rows[r.index][c.index]);
    const uint32_t a01 = static_cast<uint32_t>(src->rows[r.index][c.index + 1]);
    const uint32_t a10 = static_cast<uint32_t>(src->rows[r.index + 1][c.index]);
    const uint32_t a11 = static_cast<uint32_t>(src->rows[r.index + 1][c.index + 1]);
    const uint32_t v =
        fy * ((512 - fx) * a10 + fx * a11) + ((512 - fx) * a00 + fx * a01) * (512 - fy) + 131072;
    return static_cast<int32_t>(v >> 18);
}

int32_t resampled(const g3_matrix* src, Sample r, Sample c) {
    if (r.fraction > 0 && c.fraction > 0) {
        return within(src, r, c);
    }
    if (c.fraction > 0) {
        const int32_t* row = src->rows[r.index];
        return between(row[c.index], row[c.index + 1], c.fraction);
    }
    if (r.fraction > 0) {
        return between(src->rows[r.index][c.index], src->rows[r.index + 1][c.index], r.fraction);
    }
    return src->rows[r.index][c.index];
}

}  // namespace

int bilinear_3int_value(int32_t out[3], const g3_matrix* const matrices[3], int width, int height,
                        int x, int y) {
    if (x < 0 || y < 0 || (x >> 16) >= width || (y >> 16) >= height) {
        return 0;
    }
    const int c = x >> 16;
    const int r = y >> 16;
    const int c1 = std::min(c + 1, width - 1);
    const int r1 = std::min(r + 1, height - 1);
    for (int i = 0; i < 3; ++i) {
        out[i] = bilinear(matrices[i], c, r, c1, r1, x & 0xFFFF, y & 0xFFFF);
    }
    return 1;
}

int acquire_values_in_matrix(int32_t out[3], const g3_matrix* const matrices[3], int x, int y) {
    if (!matrix_in_range(matrices[0], x, y)) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        out[i] = matrices[i]->rows[y][x];
    }
    return 1;
}

void matrix_resize(const g3_matrix* src, g3_matrix* dst) {
    if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0) {
        return;
    }
    const int sy = static_cast<int>(static_cast<int64_t>(src->height) * 512 / dst->height);
    const int sx = static_cast<int>(static_cast<int64_t>(src->width) * 512 / dst->width);
    for (int i = 0; i < dst->height; ++i) {
        const Sample r = sampleAt(i, sy, src->height);
        for (int j = 0; j < dst->width; ++j) {
            dst->rows[i][j] = resampled(src, r, sampleAt(j, sx, src->width));
        }
    }
}
