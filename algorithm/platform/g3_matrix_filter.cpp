/*
 * Smooths a matrix with two box filters that sum the source down each column first and then
 * combine the column sums along the row. matrix_average carries its column sums from row to row,
 * adding the row that enters the window and taking off the one that leaves. matrix_quick_blur has
 * a fixed 3 x 3 window and rebuilds the sums for each row from three copied rows. At the edges
 * both divide by the number of cells inside the matrix.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_matrix.h"
#include "algorithm/platform/g3_result.h"

namespace {

// matrix_average adds into this row without clearing it first, so the memory has to arrive zeroed;
// blurRow overwrites it.
int64_t* allocRow(int width) {
    return static_cast<int64_t*>(KSCAlloc(static_cast<size_t>(width), sizeof(int64_t)));
}

void addRow(int64_t* sums, const int32_t* row, int width, int sign) {
    for (int x = 0; x < width; ++x) {
        // Widened before the sign is applied, because negating INT32_MIN does not fit in 32 bits.
        sums[x] += sign * static_cast<int64_t>(row[x]);
    }
}

// Running sum along one row of column sums over the clipped window.
void averageRow(const int64_t* sums, int32_t* out, int width, int radius, int64_t windowRows) {
    int64_t running = 0;
    // Columns 0 to radius - 1 only; the loop below adds column radius at x = 0. With width 5 and
    // radius 1, x = 0 divides by 2 columns and x = 2 by 3.
    for (int x = 0; x < radius && x < width; ++x) {
        running += sums[x];
    }
    for (int x = 0; x < width; ++x) {
        if (x + radius < width) {
            running += sums[x + radius];
        }
        if (x - radius - 1 >= 0) {
            running -= sums[x - radius - 1];
        }
        const int64_t left = x - radius > 0 ? x - radius : 0;
        const int64_t right = x + radius < width - 1 ? x + radius : width - 1;
        out[x] = static_cast<int32_t>(running / ((right - left + 1) * windowRows));
    }
}

// An edge cell is the plain mean of the cells of its window inside the matrix.
int32_t edgeMean(const int64_t* columns, int x, int width, int rowsIn) {
    const bool hasLeft = x > 0;
    const bool hasRight = x < width - 1;
    const int64_t s = columns[x] + (hasLeft ? columns[x - 1] : 0) + (hasRight ? columns[x + 1] : 0);
    // The flags count as 0 or 1, so a corner with rowsIn 2 divides by 4.
    return static_cast<int32_t>(s / (rowsIn * (1 + hasLeft + hasRight)));
}

// One output row of the quick blur from copies of the source rows above, at and
// below it (null beyond an edge).
void blurRow(const int32_t* up, const int32_t* row, const int32_t* down, int64_t* columns,
             int32_t* out, int width) {
    int rowsIn = 1;
    for (int x = 0; x < width; ++x) {
        columns[x] = row[x];
    }
    if (up != nullptr) {
        addRow(columns, up, width, 1);
        ++rowsIn;
    }
    if (down != nullptr) {
        addRow(columns, down, width, 1);
        ++rowsIn;
    }
    out[0] = edgeMean(columns, 0, width, rowsIn);
    if (width > 1) {
        out[width - 1] = edgeMean(columns, width - 1, width, rowsIn);
    }
    if (rowsIn == 3) {
        // The centre weighs 10/74, every neighbour 8/74.
        for (int x = 1; x < width - 1; ++x) {
            // 8 * s already holds the centre eight times and 2 more make 10; 37 is half of 74, for
            // rounding. A centre of 74 among zeros gives 777 / 74 = 10.
            const int64_t s = columns[x - 1] + columns[x] + columns[x + 1];
            out[x] = static_cast<int32_t>((8 * s + 2 * static_cast<int64_t>(row[x]) + 37) / 74);
        }
    } else {
        for (int x = 1; x < width - 1; ++x) {
            out[x] =
                static_cast<int32_t>((columns[x - 1] + columns[x] + columns[x + 1]) / (3 * rowsIn));
        }
    }
}

}  // namespace

int matrix_average(const g3_matrix* src, g3_matrix* dst, int radius) {
    const int width = src->width;
    const int height = src->height;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // With radius 0 each window is one cell, so the matrix is copied.
    radius = radius > 0 ? radius : 0;
    int64_t* sums = allocRow(width);
    if (sums == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    for (int y = 0; y < radius && y < height; ++y) {
        addRow(sums, src->rows[y], width, 1);
    }
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) {
            addRow(sums, src->rows[y + radius], width, 1);
        }
        if (y - radius - 1 >= 0) {
            // This reads a source row whose output is already written, which is why dst must not
            // be src.
            addRow(sums, src->rows[y - radius - 1], width, -1);
        }
        const int top = y - radius > 0 ? y - radius : 0;
        const int bottom = y + radius < height - 1 ? y + radius : height - 1;
        averageRow(sums, dst->rows[y], width, radius, bottom - top + 1);
    }
    KSFree(sums);
    return 0;
}

// The three source rows around the one being written are copied first, so dst may
// be src.
int matrix_quick_blur(const g3_matrix* src, g3_matrix* dst) {
    const int width = src->width;
    const int height = src->height;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(int32_t);
    int32_t* copies = static_cast<int32_t*>(KSCAlloc(3, rowBytes));
    int64_t* columns = allocRow(width);
    if (copies == nullptr || columns == nullptr) {
        KSFree(copies);
        KSFree(columns);
        return G3_ERR_NO_MEMORY;
    }
    int32_t* up = copies;
    int32_t* row = copies + width;
    int32_t* down = copies + 2 * width;
    std::memcpy(row, src->rows[0], rowBytes);
    if (height > 1) {
        std::memcpy(down, src->rows[1], rowBytes);
    }
    for (int y = 0; y < height; ++y) {
        blurRow(y > 0 ? up : nullptr, row, y + 1 < height ? down : nullptr, columns, dst->rows[y],
                width);
        int32_t* spare = up;
        up = row;
        row = down;
        down = spare;
        // Source row y + 2 is still unwritten even when dst is src, as output has only reached row
        // y. On the last row down holds stale cells, so blurRow gets null instead.
        if (y + 2 < height) {
            std::memcpy(down, src->rows[y + 2], rowBytes);
        }
    }
    KSFree(copies);
    KSFree(columns);
    return 0;
}
