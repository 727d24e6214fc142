/*
 * Classifies the blocks of a grid over an image and turns the classes into one score.
 * MLfinger_detect_four_type copies each block into a bordered plane, lets MLqty_predict_ZE713_32
 * class it, and collects classes and offsets in a local record that score then weighs. A refusal
 * by the network is returned in place of a score.
 */
#include <algorithm>
#include <cstddef>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/dl_block_placement.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kBlock = 32;
constexpr int kBordered = kBlock + 2;
constexpr int kMostScore = 250;
// The bordered input plane, then the network's workspace.
constexpr int kWorkValues = kBordered * kBordered + 9248;
static_assert(9248 >= kBlockQuality32Workspace, "room for the network");

// Points per class: on the grid's edge when crowded, on the edge otherwise, inside.
constexpr int kPoints[4][3] = {{2, 2, 0}, {5, 3, 2}, {10, 10, 4}, {10, 10, 10}};

// The largest possible block start, at the bottom right, must fit 16 bits: 256 x 256 gives 256 x
// 224 + 224 = 57568, while 300 x 300 gives 80668 and is refused.
bool offsetsFit(int width, int height) {
    return static_cast<long long>(width) * (height - kBlock) + width - kBlock <= 0xFFFF;
}

// With 3 x 3 blocks crowdedAt is 18 / 5 = 3. Three edge blocks of class 3 and six others of class
// 1 give 3 x 10 + 5 x 5 + 2 = 57; with only two of class 3 the edge is not crowded and the sum is
// 2 x 10 + 6 x 3 + 2 = 40.
int score(const block_info& record, int nx, int ny) {
    const int n = nx * ny;
    const int crowdedAt = 2 * n / 5;
    const int classThree =
        static_cast<int>(std::count(record.classes, record.classes + n, uint8_t{3}));
    const bool crowded = classThree >= crowdedAt;
    int sum = 0;
    for (int b = 0; b < n; ++b) {
        const int row = b / nx;
        const int column = b % nx;
        const bool edge = row == 0 || row == ny - 1 || column == 0 || column == nx - 1;
        sum += kPoints[record.classes[b]][edge ? (crowded ? 0 : 1) : 2];
    }
    return std::min(sum, kMostScore);
}

}  // namespace

int MLfinger_detect_four_type(const unsigned char* image, int width, int height, int nx, int ny,
                              dl_weights weights, block_info* info) {
    // An empty grid is a result, not an error, so this precedes the argument checks and clears
    // info even for a null image.
    if (nx < 1 || ny < 1) {
        if (info != nullptr) {
            *info = block_info{};
        }
        return 0;
    }
    // nx and ny are bounded separately first, so their product cannot overflow.
    if (image == nullptr || nx > kMostCountedBlocks || ny > kMostCountedBlocks ||
        nx * ny > kMostCountedBlocks || width < kBlock || height < kBlock ||
        !offsetsFit(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    int32_t* work = static_cast<int32_t*>(KSCAlloc(kWorkValues, sizeof(int32_t)));
    if (work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int32_t* plane = work;
    int32_t* workspace = work + kBordered * kBordered;
    const block_grid grid{image, width, height, nx, ny, kBlock};
    block_info record{};
    record.count = static_cast<uint8_t>(nx * ny);
    int refusal = 0;
    dl_blocks::forEachBlock(
        &grid, [&](int, int) { return refusal == 0; },
        [&](int b, int column, int row) {
            record.offsets[b] = dl_blocks::offsetOf(&grid, column, row);
            for (int r = 0; r < kBlock; ++r) {
                const unsigned char* src = image + static_cast<ptrdiff_t>(row + r) * width + column;
                // Pixels land one row down and one column in; the one-value border around them is
                // not written here.
                std::copy(src, src + kBlock, plane + (r + 1) * kBordered + 1);
            }
            const int c = MLqty_predict_ZE713_32(plane, kBlock, kBlock, workspace, weights);
            if (c < 0) {
                refusal = c;
                return;
            }
            record.classes[b] = static_cast<uint8_t>(c);
        });
    KSFree(work);
    if (refusal < 0) {
        return refusal;
    }
    if (info != nullptr) {
        *info = record;
    }
    return score(record, nx, ny);
}
