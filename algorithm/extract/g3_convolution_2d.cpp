/*
 * Filters integer matrices with kernels whose taps are in units of 1/16384. The general
 * convolution pads a copy of the source, or clones it for the inner mode, and writes rounded
 * window sums to the destination. The Gaussian filter supplies a square table kernel with
 * replicated borders, while the derivative filter chains a row kernel and a column kernel with
 * mirrored borders. Since the windows are read from the working copy, source and destination may
 * be the same matrix.
 */
#include <cstdint>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_round.h"
#include "algorithm/platform/g3_result.h"

namespace {

// The source index that position i (possibly outside 0..n-1) reads.
int borderIndex(int i, int n, int mode) {
    // For n = 5, mirroring reads 1 for -1 and 3 for 5, without repeating the edge, while
    // replication reads 0 and 4. Mirroring folds only once, so the border must be smaller than n.
    if (mode == G3_BORDER_REFLECT_101) {
        return i < 0 ? -i : (i >= n ? 2 * n - 2 - i : i);
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

bool fillsBorder(int mode) {
    return mode == G3_BORDER_REPLICATE || mode == G3_BORDER_REFLECT_101;
}

bool tooSmallToReflect(const g3_matrix* m, int border_x, int border_y, int mode) {
    // A width of 5 can mirror a border of 4, where -4 reads 4; with a border of 5, index -5 would
    // read 5, past the end.
    return mode == G3_BORDER_REFLECT_101 && (m->width <= border_x || m->height <= border_y);
}

int32_t windowSum(const g3_matrix* work, int row, int column, const g3_matrix* kernel) {
    // Products are summed in 64 bits and scaled down once at the end, so rounding happens once per
    // output. The kernel is applied without flipping it.
    int64_t sum = 0;
    for (int i = 0; i < kernel->height; ++i) {
        const int32_t* values = work->rows[row + i] + column;
        const int32_t* taps = kernel->rows[i];
        for (int j = 0; j < kernel->width; ++j) {
            sum += int64_t{values[j]} * taps[j];
        }
    }
    return static_cast<int32_t>(g3_div_round(sum, 16384));
}

// Writes destination rows top..bottom, columns left..right (inclusive) from the
// windows whose upper-left corner lies (dy, dx) before the output position.
void convolveRegion(const g3_matrix* work, const g3_matrix* kernel, g3_matrix* destination, int top,
                    int bottom, int left, int right, int dy, int dx) {
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            destination->rows[r][c] = windowSum(work, r - dy, c - dx, kernel);
        }
    }
}

// A 1 x (2 scale + 1) or (2 scale + 1) x 1 kernel; either way its cells lie
// contiguous from rows[0].
g3_matrix* derivativeKernel(int order, int scale, bool alongRows) {
    const int length = 2 * scale + 1;
    g3_matrix* k = alongRows ? matrix_create(length, 1) : matrix_create(1, length);
    if (k == nullptr) {
        return nullptr;
    }
    int32_t* taps = k->rows[0];
    // The difference of the two end samples, later minus earlier, each with weight one.
    if (order == 1) {
        taps[0] = -16384;
        taps[length - 1] = 16384;
    } else if (order == 0) {
        // Smoothing in the 3:10:3 proportions of Scharr, divided by the scale; adding scale / 2
        // rounds to nearest. Scale 1 gives 1536, 5120, 1536, and scale 2 gives 768 at the ends and
        // 2560 in the centre.
        taps[0] = (scale / 2 + 1536) / scale;
        taps[length - 1] = taps[0];
        taps[scale] = (scale / 2 + 5120) / scale;
    }
    return k;
}

}  // namespace

g3_matrix* matrix_copy_make_border(const g3_matrix* source, int border_x, int border_y, int mode) {
    if (tooSmallToReflect(source, border_x, border_y, mode)) {
        return nullptr;
    }
    const int width = source->width;
    const int height = source->height;
    g3_matrix* out = matrix_create(width + 2 * border_x, height + 2 * border_y);
    // In other modes the matrix is returned enlarged but without values copied from the source.
    if (out == nullptr || !fillsBorder(mode)) {
        return out;
    }
    for (int y = 0; y < out->height; ++y) {
        const int32_t* src = source->rows[borderIndex(y - border_y, height, mode)];
        int32_t* dst = out->rows[y];
        for (int x = 0; x < out->width; ++x) {
            dst[x] = src[borderIndex(x - border_x, width, mode)];
        }
    }
    return out;
}

int matrix_convolution_2e14(const g3_matrix* source, const g3_matrix* kernel,
                            g3_matrix* destination, int mode) {
    const int hx = kernel->width / 2;
    const int hy = kernel->height / 2;
    // Checked ahead of the padding, whose null result would otherwise be reported as lack of
    // memory.
    if (tooSmallToReflect(source, hx, hy, mode)) {
        return G3_ERR_ARGUMENT;
    }
    const bool inner = mode == G3_BORDER_INNER;
    g3_matrix* work = inner ? matrix_clone(source) : matrix_copy_make_border(source, hx, hy, mode);
    if (work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    if (inner) {
        // Only positions whose window fits inside the source are written, so a band at the edge of
        // the destination keeps its old values. A 3 x 3 kernel on 10 columns writes columns 1 to
        // 8.
        convolveRegion(work, kernel, destination, hy, source->height - hy - 1, hx,
                       source->width - hx - 1, hy, hx);
    } else {
        // The padding has already moved the source by half a kernel, so a window starting at (r,
        // c) of the working copy is centred on source pixel (r, c).
        convolveRegion(work, kernel, destination, 0, source->height - 1, 0, source->width - 1, 0,
                       0);
    }
    matrix_free(work);
    return 0;
}

int gaussian_2D_convolution(const g3_matrix* source, g3_matrix* destination, int sigma_index) {
    if (sigma_index < 10 || sigma_index > 20) {
        return G3_ERR_ARGUMENT;
    }
    // Indexes 10 to 20 map to table entries 0 to 10, which the range check above ensures.
    const int k = KSIZE[sigma_index - 10];
    g3_matrix* kernel = matrix_alloc(k, k);
    if (kernel == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int32_t* weights = GAUSSIAN_TBL + gaussian_2d_offset(sigma_index);
    for (int i = 0; i < k * k; ++i) {
        // Fills the whole kernel through rows[0], which relies on the matrix cells being
        // contiguous.
        kernel->rows[0][i] = weights[i];
    }
    const int rc = matrix_convolution_2e14(source, kernel, destination, G3_BORDER_REPLICATE);
    matrix_free(kernel);
    return rc;
}

// Along the rows first, then along the columns, both with mirrored borders.
int compute_scharr_derivatives(const g3_matrix* source, g3_matrix* destination, int x_order,
                               int y_order, int scale) {
    // Also keeps the divisions by scale in derivativeKernel away from zero.
    if (scale < 1 || scale > 7) {
        return G3_ERR_ARGUMENT;
    }
    g3_matrix* rowKernel = derivativeKernel(x_order, scale, true);
    g3_matrix* columnKernel = derivativeKernel(y_order, scale, false);
    int rc = rowKernel != nullptr && columnKernel != nullptr ? 0 : G3_ERR_NO_MEMORY;
    if (rc == 0) {
        rc = matrix_convolution_2e14(source, rowKernel, destination, G3_BORDER_REFLECT_101);
    }
    if (rc == 0) {
        // Filters the first result in place, which works because the convolution reads from its
        // own padded copy. With x_order 1 and y_order 0 this step smooths down the columns what
        // the first step differentiated along the rows.
        rc = matrix_convolution_2e14(destination, columnKernel, destination, G3_BORDER_REFLECT_101);
    }
    matrix_free(rowKernel);
    matrix_free(columnKernel);
    return rc;
}
