/*
 * Moves grey levels between bytes and the extractor's fixed-point scale, and scales Q14 products
 * back down. The matrix functions walk one run of values from rows[0], so they rely on the rows
 * lying end to end; for an empty matrix rows[0] is not read.
 */
#include <cstddef>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_round.h"

namespace {

size_t cellCount(const g3_matrix* m) {
    return m->width > 0 && m->height > 0
               ? static_cast<size_t>(m->width) * static_cast<size_t>(m->height)
               : 0;
}

}  // namespace

// 2105376 is 32.125 in Q16, so 255 lands on 8192; 2040 in Q16 takes it back, and
// the round trip gives every grey level back.
void normalize_to(int32_t* values, const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        // Level 128 becomes 4112, and 4112 * 2040 rounds back to 128. The largest product, 255 *
        // 2105376, still fits 32 bits.
        values[i] = (bytes[i] * 2105376 + 32768) >> 16;
    }
}

g3_matrix* convert_to(const unsigned char* const* image, int width, int height) {
    g3_matrix* m = matrix_alloc(width, height);
    if (m != nullptr && cellCount(m) != 0) {
        normalize_to(m->rows[0], image[0], width * height);
    }
    return m;
}

void reverse_to(const g3_matrix* matrix, unsigned char* bytes) {
    const size_t n = cellCount(matrix);
    const int32_t* values = n != 0 ? matrix->rows[0] : nullptr;
    for (size_t i = 0; i < n; ++i) {
        // There is no clamping: 8224 would give 256, which the cast wraps to 0.
        bytes[i] = static_cast<unsigned char>((int64_t{values[i]} * 2040 + 32768) >> 16);
    }
}

void matrix_normaize_2e14(g3_matrix* matrix) {
    const size_t n = cellCount(matrix);
    int32_t* values = n != 0 ? matrix->rows[0] : nullptr;
    for (size_t i = 0; i < n; ++i) {
        values[i] = static_cast<int32_t>(g3_div_round(values[i], 16384));
    }
}
