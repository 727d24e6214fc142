/*
 * Creates, frees and differentiates the 16-bit matrices. Everything sits in a single allocation,
 * so one free releases it all, and the cells run on from rows[0] without gaps, which lets other
 * code clear them in one go.
 */
#include <cstddef>
#include <cstdint>

#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_matrix.h"

namespace {

int clampIndex(int i, int n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

}  // namespace

// Head, row table and cells in one zeroed block.
g3_matrix16* matrix16_create(int width, int height) {
    // The sizes are stored in 16 bits, so larger ones are refused instead of being cut. Zero is
    // accepted and gives a matrix without cells.
    if (width < 0 || height < 0 || width > UINT16_MAX || height > UINT16_MAX) {
        return nullptr;
    }
    // The row pointers come before the cells so that they keep pointer alignment whatever the
    // width.
    const size_t rows = static_cast<size_t>(height) * sizeof(int16_t*);
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(int16_t);
    unsigned char* block =
        static_cast<unsigned char*>(KSCAlloc(1, sizeof(g3_matrix16) + rows + cells));
    if (block == nullptr) {
        return nullptr;
    }
    g3_matrix16* m = reinterpret_cast<g3_matrix16*>(block);
    m->width = static_cast<uint16_t>(width);
    m->height = static_cast<uint16_t>(height);
    m->rows = reinterpret_cast<int16_t**>(block + sizeof(g3_matrix16));
    int16_t* first = reinterpret_cast<int16_t*>(block + sizeof(g3_matrix16) + rows);
    for (int y = 0; y < height; ++y) {
        m->rows[y] = first + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
    return m;
}

void matrix16_free(g3_matrix16* m) {
    KSFree(m);
}

void matrix16_sobel(const g3_matrix16* src, g3_matrix16* gx, g3_matrix16* gy) {
    const int width = src->width;
    const int height = src->height;
    for (int y = 0; y < height; ++y) {
        const int16_t* u = src->rows[clampIndex(y - 1, height)];
        const int16_t* c = src->rows[y];
        const int16_t* d = src->rows[clampIndex(y + 1, height)];
        for (int x = 0; x < width; ++x) {
            const int l = clampIndex(x - 1, width);
            const int r = clampIndex(x + 1, width);
            if (gx != nullptr) {
                // A step from 10 on the left to 50 on the right gives 200 - 40 = 160, an eighth of
                // which is 20. Neighbouring source rows are read again for later rows, so an
                // output must not be the source itself.
                gx->rows[y][x] =
                    static_cast<int16_t>(Div2E3(d[r] + u[r] + 2 * c[r] - d[l] - u[l] - 2 * c[l]));
            }
            if (gy != nullptr) {
                gy->rows[y][x] =
                    static_cast<int16_t>(Div2E3(d[l] + 2 * d[x] + d[r] - u[r] - u[l] - 2 * u[x]));
            }
        }
    }
}
