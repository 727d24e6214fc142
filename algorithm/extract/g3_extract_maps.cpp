/*
 * Derives two byte images from a grey image: one extended by a border whose size is packed into a
 * code, the other a coarse 0/1 grid read off the partial mask. In both, the buffers are requested
 * first and tested together with the result of the step that fills them. One failure releases them
 * all, so the caller gets either a complete image or null.
 */
#include <cstddef>

#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"

unsigned char** dl_predict_boundary_extend(const unsigned char* const* image, int* width,
                                           int* height, int code) {
    const size_t values = MLgenerate_edge_code_workspace(*width, *height, code);
    if (values == 0) {
        return nullptr;
    }
    // Code 23 adds 2 columns left and right and 3 rows above and below, so 100 x 80 becomes 104 x
    // 86. The size has to be worked out here, because the call below receives width and height by
    // pointer and replaces them.
    unsigned char** extended =
        G3CAllocByteImage(*width + 2 * (code / 10), *height + 2 * (code % 10));
    int32_t* workspace = static_cast<int32_t*>(KSAlloc(values * sizeof(int32_t)));
    int rc = extended != nullptr && workspace != nullptr ? 0 : -1;
    if (rc == 0) {
        rc = MLgenerate_edge_code(image[0], extended[0], width, height, code, workspace, values);
    }
    KSFree(workspace);
    if (rc != 0) {
        G3FreeImage(extended);
        return nullptr;
    }
    return extended;
}

unsigned char** GetPartialMap(const unsigned char* const* image, int width, int height,
                              int grid_width, int grid_height) {
    unsigned char** mask = G3CAllocByteImage(width, height);
    unsigned char** grid = G3CAllocByteImage(grid_width, grid_height);
    if (mask == nullptr || grid == nullptr ||
        img_util::get_partial_mask(mask, image, width, height, 4, 128, 14) != 0) {
        G3FreeImage(mask);
        G3FreeImage(grid);
        return nullptr;
    }
    // A grid larger than the image has nothing to sample in its outer cells.
    for (int gy = 0; gy < grid_height && 8 + 4 * gy < height; ++gy) {
        for (int gx = 0; gx < grid_width && 8 + 4 * gx < width; ++gx) {
            // Cell (gx, gy) takes a single mask pixel, not an average: gx = 3 reads column 8 + 12
            // = 20.
            grid[gy][gx] = mask[8 + 4 * gy][8 + 4 * gx] != 0 ? 1 : 0;
        }
    }
    G3FreeImage(mask);
    return grid;
}
