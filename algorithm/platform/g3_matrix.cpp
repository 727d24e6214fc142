/*
 * Creates, copies and edits matrices of int32_t that each live in one block: the header, then the
 * row pointers, then the cells row after row. Whole-matrix operations treat the cells as a single
 * run starting at rows[0]; windows and flips go through the row pointers. One release therefore
 * frees everything, and the row pointers must keep their order.
 */
#include "algorithm/platform/g3_matrix.h"

#include <cstddef>
#include <cstring>

#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

size_t cellCount(const g3_matrix* m) {
    // An empty matrix counts as 0 cells, which keeps callers away from rows[0]; with no rows that
    // pointer does not exist.
    if (m->width <= 0 || m->height <= 0) {
        return 0;
    }
    return static_cast<size_t>(m->width) * static_cast<size_t>(m->height);
}

g3_matrix* allocate(int width, int height) {
    const size_t rowCount = height > 0 ? static_cast<size_t>(height) : 0;
    const size_t columns = width > 0 ? static_cast<size_t>(width) : 0;
    // For width 3 and height 2 this is the header, two pointers and six cells, with rows[1] at
    // cell 3. Sizes below 1 take no room but are stored in the header as given.
    const size_t bytes =
        sizeof(g3_matrix) + rowCount * sizeof(int32_t*) + rowCount * columns * sizeof(int32_t);
    g3_matrix* m = static_cast<g3_matrix*>(KSAlloc(bytes));
    if (m == nullptr) {
        return nullptr;
    }
    m->width = width;
    m->height = height;
    m->rows = reinterpret_cast<int32_t**>(m + 1);
    int32_t* cells = reinterpret_cast<int32_t*>(m->rows + rowCount);
    for (size_t y = 0; y < rowCount; ++y) {
        m->rows[y] = cells + y * columns;
    }
    return m;
}

}  // namespace

g3_matrix* matrix_alloc(int width, int height) {
    return allocate(width, height);
}

g3_matrix* matrix_create(int width, int height) {
    g3_matrix* m = allocate(width, height);
    if (m != nullptr && cellCount(m) != 0) {
        std::memset(m->rows[0], 0, cellCount(m) * sizeof(int32_t));
    }
    return m;
}

void matrix_free(g3_matrix* m) {
    KSFree(m);
}

void matrix_copy(g3_matrix* dst, const g3_matrix* src) {
    // The cells move as one run of the size of src, so dst needs the same width for rows to line
    // up and at least as many cells.
    if (cellCount(src) != 0) {
        std::memcpy(dst->rows[0], src->rows[0], cellCount(src) * sizeof(int32_t));
    }
}

g3_matrix* matrix_clone(const g3_matrix* m) {
    g3_matrix* copy = matrix_create(m->width, m->height);
    if (copy != nullptr) {
        matrix_copy(copy, m);
    }
    return copy;
}

// The size of dst sets the window, which must lie inside src: with x = 2 and a dst width of 3,
// columns 2 to 4 are read.
void matrix_copy_partial(const g3_matrix* src, int x, int y, g3_matrix* dst) {
    // A negative width would turn into a huge byte count when converted to size_t.
    if (dst->width <= 0) {
        return;
    }
    for (int i = 0; i < dst->height; ++i) {
        std::memcpy(dst->rows[i], src->rows[y + i] + x, dst->width * sizeof(int32_t));
    }
}

void matrix_paste(g3_matrix* dst, int x, int y, const g3_matrix* src) {
    if (src->width <= 0) {
        return;
    }
    for (int i = 0; i < src->height; ++i) {
        std::memcpy(dst->rows[y + i] + x, src->rows[i], src->width * sizeof(int32_t));
    }
}

void matrix_fill_value(g3_matrix* m, int32_t v) {
    const size_t n = cellCount(m);
    int32_t* cells = n != 0 ? m->rows[0] : nullptr;
    for (size_t i = 0; i < n; ++i) {
        cells[i] = v;
    }
}

void matrix_horizontal_flip(g3_matrix* m) {
    for (int y = 0; y < m->height; ++y) {
        int32_t* row = m->rows[y];
        // The indices meet in the middle, so the centre column of an odd width stays in place.
        for (int l = 0, r = m->width - 1; l < r; ++l, --r) {
            const int32_t t = row[l];
            row[l] = row[r];
            row[r] = t;
        }
    }
}

int matrix_vertical_flip(g3_matrix* m) {
    if (m->width <= 0) {
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(m->width) * sizeof(int32_t);
    int32_t* temp = static_cast<int32_t*>(KSAlloc(rowBytes));
    if (temp == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Swaps the contents and not the row pointers, since the whole-matrix operations expect
    // rows[0] to be the start of the cells.
    for (int top = 0, bottom = m->height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(temp, m->rows[top], rowBytes);
        std::memcpy(m->rows[top], m->rows[bottom], rowBytes);
        std::memcpy(m->rows[bottom], temp, rowBytes);
    }
    KSFree(temp);
    return 0;
}

int matrix_in_range(const g3_matrix* m, int x, int y) {
    return x >= 0 && x < m->width && y >= 0 && y < m->height ? 1 : 0;
}
