#ifndef ALGORITHM_EXTRACT_G3_KERNELS_H
#define ALGORITHM_EXTRACT_G3_KERNELS_H

#include <cstdint>

#include "algorithm/platform/g3_matrix.h"

// Fixed-point smoothing and derivatives of the extractor's matrices. Grey levels
// are scaled so that 255 is 8192. The 1-D Gaussians weigh in Q15 (their taps sum
// to exactly 32768), the 2-D kernels and the derivative kernels in Q14.

// Kernel sizes for sigma index 10 to 20 (sigma = index / 10).
extern const uint8_t KSIZE[11];
// The 1-D kernels of index 10 to 20 one after the other (85 taps).
extern const int32_t GAUSSIAN_1D_TBL_2E14[85];
// The square 2-D kernels of index 10 to 20 one after the other, row by row.
extern const int32_t GAUSSIAN_TBL[707];
// Where the kernel of sigma index 10..20 starts in the two tables.
int gaussian_1d_offset(int sigma_index);
int gaussian_2d_offset(int sigma_index);

// Border modes of matrix_copy_make_border and matrix_convolution_2e14.
enum : int {
    G3_BORDER_REPLICATE = 0,
    G3_BORDER_REFLECT_101 = 4,  // mirrored without repeating the edge
    G3_BORDER_INNER = 8,        // convolution only: the border band is not written
};

// Between grey levels and the fixed-point scale.
void normalize_to(int32_t* values, const unsigned char* bytes, int count);
g3_matrix* convert_to(const unsigned char* const* image, int width, int height);
void reverse_to(const g3_matrix* matrix, unsigned char* bytes);
// Every value v / 16384, rounded half away from zero.
void matrix_normaize_2e14(g3_matrix* matrix);

// Separable Gaussian with replicated border, in place in `matrix`; `destination`
// is not used. 0; -1000 when memory is out, -1002 for a sigma index below 10 or
// a side shorter than the kernel (the matrix then stays as it was). Indexes above
// 20 take the index-20 kernel.
int gaussian_1D_convolution(g3_matrix* matrix, g3_matrix* destination, int sigma_index);
// 2-D Gaussian of index 10..20 with replicated border into `destination` (which
// may be `source`). 0; -1000 when memory is out, -1002 for another index.
int gaussian_2D_convolution(const g3_matrix* source, g3_matrix* destination, int sigma_index);

// One odd symmetric kernel along rows, then along columns, in place. Border
// replicated, or mirrored with the edge repeated when `reflect` is non-zero. 0,
// -1000 when memory is out, -1002 when a side is shorter than the kernel.
int convolution_symmetric(g3_matrix* matrix, const int32_t* kernel, int size, int reflect);
// Source indexes of the border positions for a signal of `length` and an odd
// kernel of `size`: 2 (size / 2) + 2 (size - 1) entries. In replicate mode the
// first run is left as it is (a zeroed table reads index 0 there).
void build_kernel_idx_v2(int length, int size, int reflect, int32_t* table);
// Convolves each of `rows` source rows of `length` values and writes the result
// transposed: destination_rows[p][r].
void convolution_symmetric_1D_separate_transpose(const int32_t* const* source_rows, int length,
                                                 int rows, int32_t* const* destination_rows,
                                                 const int32_t* kernel, int size,
                                                 const int32_t* table);

// A copy of `source` inside a border of border_x columns and border_y rows at each
// side, filled by `mode` (other modes leave the whole matrix zero); null when
// memory is out or, in reflect mode, when a side is not longer than its border.
g3_matrix* matrix_copy_make_border(const g3_matrix* source, int border_x, int border_y, int mode);
// 2-D convolution with a Q14 kernel of odd width and height; `destination` may be
// `source`. 0, or -1000 when the work copy cannot be had (nothing written).
int matrix_convolution_2e14(const g3_matrix* source, const g3_matrix* kernel,
                            g3_matrix* destination, int mode);
// Derivative of order x_order along rows and y_order along columns over a
// spacing of `scale` (1..7) pixels each side, with mirrored borders. 0; -1000
// when memory is out, -1002 for a scale outside 1..7.
int compute_scharr_derivatives(const g3_matrix* source, g3_matrix* destination, int x_order,
                               int y_order, int scale);

#endif
