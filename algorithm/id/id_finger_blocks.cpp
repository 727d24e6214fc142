#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detectors.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace idsys {

namespace {

constexpr int kSide = 32;
constexpr int kBlockValues = kSide * kSide;
constexpr int kVggSide = 16;
constexpr int32_t kLeastSum = 35 * kBlockValues;  // mean level 35
constexpr int32_t kMostSum = 220 * kBlockValues;  // mean level 220
constexpr int kMaxBlocks = 255;
constexpr uint8_t kFilled = 255;

// The VGG classifier reads 16 x 16 values: each 2 x 2 square's rounded mean.
int vggVerdict(const int32_t* block, int bias, dl_weights weights) {
    int32_t small[kVggSide * kVggSide];
    for (int y = 0; y < kVggSide; ++y) {
        const int32_t* top = block + 2 * y * kSide;
        const int32_t* bottom = top + kSide;
        for (int x = 0; x < kVggSide; ++x) {
            small[y * kVggSide + x] =
                (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2;
        }
    }
    return MLvgg_is_finger_block(small, bias, weights) > 0 ? 1 : 0;
}

int residualVerdict(int32_t* block, int bias, dl_weights weights) {
    int finger = 0;
    return ML_rn_is_finger_block(block, bias, weights, &finger) < 0 ? 0 : finger;
}

// Blocks too dark or too bright to judge count as no finger.
int blockVerdict(int32_t* block, int bias, dl_weights weights, bool residual) {
    const int32_t sum = count_block_sum(block, kBlockValues);
    if (sum < kLeastSum || sum > kMostSum) {
        return 0;
    }
    return residual ? residualVerdict(block, bias, weights) : vggVerdict(block, bias, weights);
}

// Neighbours in the order the fill rule reads them: upper left, upper, upper
// right, left, right, lower left, lower, lower right.
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

void countFingerNeighbours(const uint8_t* verdict, int nx, int ny, uint8_t* work) {
    for (int i = 1; i < ny - 1; ++i) {
        for (int j = 1; j < nx - 1; ++j) {
            if (verdict[i * nx + j] != 0) {
                continue;
            }
            int n = 0;
            for (int k = 0; k < 8; ++k) {
                n += verdict[(i + kDy[k]) * nx + j + kDx[k]] == 1 ? 1 : 0;
            }
            work[i * nx + j] = static_cast<uint8_t>(n);
        }
    }
}

// A hole with seven finger neighbours is filled when its first counted
// neighbour is a like hole or already filled.
bool joinsFilled(const uint8_t* work, int nx, int i, int j) {
    for (int k = 0; k < 8; ++k) {
        const uint8_t w = work[(i + kDy[k]) * nx + j + kDx[k]];
        if (w != 0) {
            return w == 7 || w == kFilled;
        }
    }
    return false;
}

// Interior holes among finger blocks become finger; the number filled.
int fillHoles(uint8_t* verdict, int nx, int ny) {
    uint8_t work[kMaxBlocks] = {};
    countFingerNeighbours(verdict, nx, ny, work);
    int filled = 0;
    for (int i = 1; i < ny - 1; ++i) {
        for (int j = 1; j < nx - 1; ++j) {
            uint8_t& w = work[i * nx + j];
            if (w == 8 || (w == 7 && joinsFilled(work, nx, i, j))) {
                w = kFilled;
            }
        }
    }
    for (int b = 0; b < nx * ny; ++b) {
        if (work[b] == kFilled) {
            verdict[b] = 1;
            ++filled;
        }
    }
    return filled;
}

}  // namespace

int vgg_sample_blocks(const block_grid* sampler, int32_t* blocks, int16_t* offsets) {
    if (sampler == nullptr || sampler->pixels == nullptr || blocks == nullptr) {
        return 0;
    }
    // Signed and unsigned 16-bit entries may alias; the record keeps them signed.
    return ml_vgg_sample_blocks(sampler, blocks, reinterpret_cast<uint16_t*>(offsets));
}

int vgg_finger_detect(const unsigned char* image, int width, int height, int nx, int ny, int bias,
                      dl_weights weights, int use_residual, finger_detect_record* record) {
    if (image == nullptr || nx < 1 || ny < 1 || nx * ny > kMaxBlocks) {
        return 0;
    }
    auto* blocks = static_cast<int32_t*>(
        KSCAlloc(static_cast<size_t>(nx) * ny * kBlockValues, sizeof(int32_t)));
    if (blocks == nullptr) {
        return 0;
    }
    finger_detect_record work{};
    const block_grid grid{image, width, height, nx, ny, kSide};
    const int count = vgg_sample_blocks(&grid, blocks, work.offset);
    work.count = static_cast<uint8_t>(count);
    int m = 0;
    for (int b = 0; b < count; ++b) {
        work.verdict[b] = static_cast<uint8_t>(blockVerdict(
            blocks + static_cast<ptrdiff_t>(b) * kBlockValues, bias, weights, use_residual != 0));
        m += work.verdict[b];
    }
    KSFree(blocks);
    if (nx > 2 && ny > 2) {
        m += fillHoles(work.verdict, nx, ny);
    }
    // A side shorter than a block gives no block to share out.
    work.percentage = static_cast<uint8_t>(count > 0 ? m * 100 / count : 0);
    if (record != nullptr) {
        *record = work;
    }
    return m > count - m ? 1 : 0;
}

int IPvgg_finger_detect(const void*, const unsigned char* image, int width, int height,
                        finger_detect_record* record) {
    return vgg_finger_detect(image, width, height, 5, 3, 0,
                             dl_weights{VGG_WEIGHT, VGG_WEIGHT_values}, 0, record);
}

}  // namespace idsys
