#ifndef ALGORITHM_NETS_DL_BLOCK_PLACEMENT_H
#define ALGORITHM_NETS_DL_BLOCK_PLACEMENT_H

#include "algorithm/nets/dl_api.h"

// Where the blocks of a block_grid lie (positions in 1/1024 pixel, the pixel is
// the position >> 10), for the front ends that walk them.

namespace dl_blocks {

struct Axis {
    int32_t first;
    int32_t step;
};

// k blocks of s pixels along n: overlapping from edge to edge when they do not
// fit, else with equal gaps. False when the axis is shorter than one block.
inline bool placeAxis(int n, int k, int s, Axis* axis) {
    if (n < s || k < 1) {
        return false;
    }
    if (n < k * s) {
        *axis = Axis{0, ((n - s) * 1024) / (k - 1)};
    } else {
        const int32_t gap = ((n - k * s) * 1024) / (k + 1);
        *axis = Axis{gap, gap + s * 1024};
    }
    return true;
}

// Row of blocks by row of blocks, left to right: take(column, row) says whether
// a block is taken, visit(index, column, row) gets each block taken. Returns
// their number, 0 when a side is shorter than a block.
template <typename Take, typename Visit>
int forEachBlock(const block_grid* g, Take take, Visit visit) {
    Axis x;
    Axis y;
    if (!placeAxis(g->width, g->nx, g->size, &x) || !placeAxis(g->height, g->ny, g->size, &y)) {
        return 0;
    }
    int taken = 0;
    for (int i = 0; i < g->ny; ++i) {
        const int row = (y.first + i * y.step) >> 10;
        for (int j = 0; j < g->nx; ++j) {
            const int column = (x.first + j * x.step) >> 10;
            if (take(column, row)) {
                visit(taken++, column, row);
            }
        }
    }
    return taken;
}

inline uint16_t offsetOf(const block_grid* g, int column, int row) {
    return static_cast<uint16_t>(row * g->width + column);
}

}  // namespace dl_blocks

#endif
