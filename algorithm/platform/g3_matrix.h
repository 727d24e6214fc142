#ifndef ALGORITHM_PLATFORM_G3_MATRIX_H
#define ALGORITHM_PLATFORM_G3_MATRIX_H

#include <cstdint>

// A matrix of signed 32-bit cells, most of them Q14 fixed point (16384 = 1.0).
// The head, the table of row pointers and the cells share one allocation, and the
// rows are contiguous: rows[0] addresses all width x height cells row after row.
struct g3_matrix {
    int32_t width;
    int32_t height;
    int32_t** rows;
};

// Allocation and copies. Sizes of a destination are the caller's to match.
g3_matrix* matrix_alloc(int width, int height);
g3_matrix* matrix_create(int width, int height);
void matrix_free(g3_matrix* m);
void matrix_copy(g3_matrix* dst, const g3_matrix* src);
g3_matrix* matrix_clone(const g3_matrix* m);
void matrix_copy_partial(const g3_matrix* src, int x, int y, g3_matrix* dst);
void matrix_paste(g3_matrix* dst, int x, int y, const g3_matrix* src);
void matrix_fill_value(g3_matrix* m, int32_t v);
void matrix_horizontal_flip(g3_matrix* m);
// 0, or -1000 when the row buffer cannot be had (the matrix then stays as it was).
int matrix_vertical_flip(g3_matrix* m);
int matrix_in_range(const g3_matrix* m, int x, int y);

// Interpolation at 16.16 positions in three matrices of equal size; 1 with the
// three values in out, 0 outside (out unchanged).
int bilinear_3int_value(int32_t out[3], const g3_matrix* const matrices[3], int width, int height,
                        int x, int y);
int acquire_values_in_matrix(int32_t out[3], const g3_matrix* const matrices[3], int x, int y);

// Statistics, normalisation and resampling.
int32_t matrix_max(const g3_matrix* m);
int32_t matrix_min(const g3_matrix* m);
int32_t matrix_normalize(g3_matrix* m);
void matrix_resize(const g3_matrix* src, g3_matrix* dst);

// Box filters into a destination of the source's size; 0, or -1000 when the
// temporary rows cannot be had (dst then unchanged). matrix_quick_blur may write
// over its source, matrix_average may not.
int matrix_average(const g3_matrix* src, g3_matrix* dst, int radius);
int matrix_quick_blur(const g3_matrix* src, g3_matrix* dst);

// Gradients. A null gx leaves the x gradient out.
void matrix_scharr_row(const g3_matrix* src, int32_t* gx_row, int32_t* gy_row, int y);
void matrix_scharr(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy);
void matrix_scharr_border(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy, int start);
void matrix_sobel(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy);

// v / 8 rounded half away from zero, and the ceiling of v / 16384.
int32_t Div2E3(int32_t v);
int32_t Ceil2E14(int32_t v);

#endif
