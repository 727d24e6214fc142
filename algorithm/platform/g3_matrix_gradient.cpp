#include <cstdint>

#include "algorithm/platform/g3_matrix.h"

namespace {

// Mirrors an index at the edges (-1 -> 0, -2 -> 1, n -> n - 1, n + 1 -> n - 2); a
// side shorter than three cells has nothing to mirror to and takes its edge cell.
int mirror(int i, int n) {
    if (i < 0) {
        i = -i - 1;
    } else if (i >= n) {
        i = 2 * n - 1 - i;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

int clampIndex(int i, int n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// v / 64 rounded half away from zero.
int32_t scharrRound(int32_t v) {
    return (v + 31 + (v > 0 ? 1 : 0)) >> 6;
}

struct Rows {
    const int32_t* up;
    const int32_t* centre;
    const int32_t* down;
};

// One column of both gradients from the columns l and r two either side of x.
void scharrAt(const Rows& r, int32_t* gx, int32_t* gy, int l, int x, int right) {
    if (gx != nullptr) {
        gx[x] = scharrRound(10 * (r.centre[right] - r.centre[l]) +
                            3 * (r.up[right] + r.down[right] - r.up[l] - r.down[l]));
    }
    gy[x] = scharrRound(10 * (r.down[x] - r.up[x]) +
                        3 * (r.down[l] + r.down[right] - r.up[l] - r.up[right]));
}

// Columns first to last read their neighbours directly.
void scharrInside(const Rows& r, int32_t* gx, int32_t* gy, int first, int last) {
    for (int x = first; x <= last; ++x) {
        scharrAt(r, gx, gy, x - 2, x, x + 2);
    }
}

void scharrMirrored(const Rows& r, int32_t* gx, int32_t* gy, int first, int last, int width) {
    for (int x = first; x <= last; ++x) {
        scharrAt(r, gx, gy, mirror(x - 2, width), x, mirror(x + 2, width));
    }
}

void scharrRow(const g3_matrix* src, int32_t* gx, int32_t* gy, int y) {
    const int width = src->width;
    const Rows r = {src->rows[mirror(y - 2, src->height)], src->rows[y],
                    src->rows[mirror(y + 2, src->height)]};
    scharrMirrored(r, gx, gy, 0, width < 2 ? width - 1 : 1, width);
    scharrInside(r, gx, gy, 2, width - 3);
    scharrMirrored(r, gx, gy, width - 2 > 2 ? width - 2 : 2, width - 1, width);
}

}  // namespace

void matrix_scharr_row(const g3_matrix* src, int32_t* gx_row, int32_t* gy_row, int y) {
    scharrRow(src, gx_row, gy_row, y);
}

void matrix_scharr(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy) {
    for (int y = 0; y < src->height; ++y) {
        scharrRow(src, gx != nullptr ? gx->rows[y] : nullptr, gy->rows[y], y);
    }
}

// Inside the band only, where no index leaves the matrix.
void matrix_scharr_border(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy, int start) {
    if (start < 2) {
        return;
    }
    for (int y = start; y <= src->height - start - 1; ++y) {
        const Rows r = {src->rows[y - 2], src->rows[y], src->rows[y + 2]};
        scharrInside(r, gx != nullptr ? gx->rows[y] : nullptr, gy->rows[y], start,
                     src->width - start - 1);
    }
}

// Edges are replicated: a missing row or column is the nearest existing one.
void matrix_sobel(const g3_matrix* src, g3_matrix* gx, g3_matrix* gy) {
    const int width = src->width;
    for (int y = 0; y < src->height; ++y) {
        const int32_t* u = src->rows[clampIndex(y - 1, src->height)];
        const int32_t* c = src->rows[y];
        const int32_t* d = src->rows[clampIndex(y + 1, src->height)];
        for (int x = 0; x < width; ++x) {
            const int l = clampIndex(x - 1, width);
            const int r = clampIndex(x + 1, width);
            if (gx != nullptr) {
                gx->rows[y][x] = Div2E3(d[r] + u[r] + 2 * c[r] - d[l] - u[l] - 2 * c[l]);
            }
            if (gy != nullptr) {
                gy->rows[y][x] = Div2E3(d[l] + 2 * d[x] + d[r] - u[r] - u[l] - 2 * u[x]);
            }
        }
    }
}

int32_t Div2E3(int32_t v) {
    const int64_t wide = v;
    return static_cast<int32_t>(v >= 1 ? (wide + 4) / 8 : (wide - 4) / 8);
}

int32_t Ceil2E14(int32_t v) {
    return (v >> 14) + ((v & 0x3FFF) != 0 ? 1 : 0);
}
