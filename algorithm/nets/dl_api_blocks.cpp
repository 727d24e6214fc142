/*
 * Cuts square blocks out of a byte image into 32-bit samples for the block classifiers. Placement
 * is left to dl_blocks::forEachBlock, which gets a filter on the block's corner and a callback
 * that copies the block or notes its offset.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_block_placement.h"

namespace {

void copyBlock(const block_grid* g, int row, int column, int32_t* out) {
    for (int r = 0; r < g->size; ++r) {
        // Rows step by the image width, not the block size: at width 100, row 2, r 3 and column 5
        // the copy starts at byte 505.
        const unsigned char* src = g->pixels + static_cast<ptrdiff_t>(row + r) * g->width + column;
        for (int c = 0; c < g->size; ++c) {
            *out++ = src[c];
        }
    }
}

bool wholeImage(const block_grid* g) {
    return g->size >= g->width && g->size >= g->height;
}

template <typename Take>
int sampleBlocks(const block_grid* g, int32_t* samples, uint16_t* offsets, Take take) {
    // Writes width x height samples, not size x size: a 20 x 30 image with size 32 gives 600. The
    // filter is not asked and `offsets` stays unwritten.
    if (wholeImage(g)) {
        const size_t n = static_cast<size_t>(g->width) * static_cast<size_t>(g->height);
        for (size_t i = 0; i < n; ++i) {
            samples[i] = g->pixels[i];
        }
        return 1;
    }
    const size_t blockValues = static_cast<size_t>(g->size) * static_cast<size_t>(g->size);
    return dl_blocks::forEachBlock(g, take, [&](int b, int column, int row) {
        // Block b has a fixed slot: with size 16, block 2 starts at sample 512.
        copyBlock(g, row, column, samples + b * blockValues);
        if (offsets != nullptr) {
            offsets[b] = dl_blocks::offsetOf(g, column, row);
        }
    });
}

}  // namespace

int ml_vgg_sample_blocks(const block_grid* grid, int32_t* samples, uint16_t* offsets) {
    return sampleBlocks(grid, samples, offsets, [](int, int) { return true; });
}

int ml_blocks_info(const block_grid* grid, uint16_t* offsets) {
    return dl_blocks::forEachBlock(
        grid, [](int, int) { return true; },
        [&](int b, int column, int row) {
            if (offsets != nullptr) {
                offsets[b] = dl_blocks::offsetOf(grid, column, row);
            }
        });
}

// Blocks whose centre lies within `radius` of the image centre.
int ml_vgg_sample_blocks_circle(const unsigned char* pixels, int width, int height, int nx, int ny,
                                int radius, int32_t* samples, uint16_t* offsets) {
    const block_grid g{pixels, width, height, nx, ny, 32};
    return sampleBlocks(&g, samples, offsets, [&](int column, int row) {
        // The 16 is half the block size of 32: at width 100, column 34 gives dx 0. A centre
        // exactly at `radius` is left out.
        const int dx = column - width / 2 + 16;
        const int dy = row - height / 2 + 16;
        return dx * dx + dy * dy < radius * radius;
    });
}

int32_t count_block_sum(const int32_t* values, int count) {
    int32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
    }
    return sum;
}
