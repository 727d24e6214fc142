/*
 * Smooths a fixed-point matrix in place with an odd 1-D kernel, along the rows and then along the
 * columns. One row routine serves both directions because it writes its result transposed, so the
 * second pass also restores the original orientation. Positions near the ends read through an
 * index table, which belongs to one signal length. Arguments and memory are checked before the
 * first write, so a failed call leaves the matrix unchanged.
 */
#include <algorithm>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

int tableEntries(int size) {
    return 2 * (size / 2) + 2 * (size - 1);
}

// Products of Q15 taps and grey levels of the fixed-point scale stay below 2^28.
int32_t tapSum(const int32_t* values, const int32_t* kernel, int size) {
    int32_t sum = 0;
    for (int i = 0; i < size; ++i) {
        sum += values[i] * kernel[i];
    }
    return sum;
}

int32_t tapSumIndexed(const int32_t* row, const int32_t* index, const int32_t* kernel, int size) {
    int32_t sum = 0;
    for (int i = 0; i < size; ++i) {
        sum += row[index[i]] * kernel[i];
    }
    return sum;
}

}  // namespace

// The table is the signal's two ends with the border indexes joined on, so that a window slides
// over it as over plain data. Length 10, size 5, reflect gives 1 0 | 0 1 2 3 | 6 7 8 9 | 9 8;
// replicate ends in 9 9 instead.
void build_kernel_idx_v2(int length, int size, int reflect, int32_t* table) {
    const int t = size - 1;
    const int u = size / 2;
    if (reflect != 0) {
        for (int e = 0; e < u; ++e) {
            table[e] = u - 1 - e;
        }
    }
    for (int i = 0; i < t; ++i) {
        table[u + i] = i;
        table[u + t + i] = length - t + i;
    }
    for (int i = 0; i < u; ++i) {
        table[u + 2 * t + i] = reflect != 0 ? length - 1 - i : length - 1;
    }
}

// Only the positions within half a kernel of an end read through the table.
void convolution_symmetric_1D_separate_transpose(const int32_t* const* source_rows, int length,
                                                 int rows, int32_t* const* destination_rows,
                                                 const int32_t* kernel, int size,
                                                 const int32_t* table) {
    const int u = size / 2;
    const int t = size - 1;
    for (int r = 0; r < rows; ++r) {
        const int32_t* src = source_rows[r];
        for (int p = 0; p < u; ++p) {
            // Adding 16384 before the shift by 15 rounds to nearest. With taps summing to 32768 a
            // flat area keeps its value.
            destination_rows[p][r] = (tapSumIndexed(src, table + p, kernel, size) + 16384) >> 15;
        }
        // For length 10 and size 5 this covers positions 2 to 7. A length equal to the kernel size
        // leaves exactly one position here; the caller's size check keeps the two end ranges from
        // overlapping.
        for (int p = u; p < length - u; ++p) {
            destination_rows[p][r] = (tapSum(src + p - u, kernel, size) + 16384) >> 15;
        }
        for (int p = length - u; p < length; ++p) {
            const int m = p - (length - u);
            destination_rows[p][r] =
                (tapSumIndexed(src, table + u + t + m, kernel, size) + 16384) >> 15;
        }
    }
}

// Two transposing passes: the rows of the matrix into the columns of the work
// matrix, then the rows of the work matrix back into the columns of the matrix.
int convolution_symmetric(g3_matrix* matrix, const int32_t* kernel, int size, int reflect) {
    const int width = matrix->width;
    const int height = matrix->height;
    if (size < 1 || size % 2 == 0 || width < size || height < size) {
        return G3_ERR_ARGUMENT;
    }
    g3_matrix* work = matrix_alloc(height, width);
    // Replicate mode needs the first size / 2 entries to be zero already, and neither build below
    // writes them in that mode.
    int32_t* table = static_cast<int32_t*>(KSCAlloc(tableEntries(size), sizeof(int32_t)));
    if (work == nullptr || table == nullptr) {
        matrix_free(work);
        KSFree(table);
        return G3_ERR_NO_MEMORY;
    }
    build_kernel_idx_v2(width, size, reflect, table);
    convolution_symmetric_1D_separate_transpose(matrix->rows, width, height, work->rows, kernel,
                                                size, table);
    // The table's size depends on the kernel alone, so the buffer is reused, but its tail indexes
    // depend on the length and must be rebuilt for the columns.
    build_kernel_idx_v2(height, size, reflect, table);
    convolution_symmetric_1D_separate_transpose(work->rows, height, width, matrix->rows, kernel,
                                                size, table);
    KSFree(table);
    matrix_free(work);
    return 0;
}

int gaussian_1D_convolution(g3_matrix* matrix, g3_matrix* /*destination*/, int sigma_index) {
    const int index = std::min(sigma_index, 20);
    if (index < 10) {
        return G3_ERR_ARGUMENT;
    }
    return convolution_symmetric(matrix, GAUSSIAN_1D_TBL_2E14 + gaussian_1d_offset(index),
                                 KSIZE[index - 10], 0);
}
