/*
 * Gives the percentage of 8 by 8 blocks whose contrast departs clearly from that of the whole
 * image. The detector first fills statistics per block and one shared histogram of grey levels,
 * then splits that histogram into an upper and a lower mean as the reference range. Blocks are
 * judged in a second pass because the reference depends on all of them. Blocks that are too
 * bright, or too flat along their top row, stay out of both the histogram and the count.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

constexpr int kBlock = 8;
constexpr int kBlockPixels = kBlock * kBlock;
constexpr int kDarkestUsable = 210;
// Lies outside the 0 to 100 a percentage can take, so callers can tell it apart.
constexpr int kNoVerdict = 255;

bool counted(const wet_block_stat& b, int imageMean) {
    return b.block_mean <= kDarkestUsable && b.lower_mean < imageMean;
}

// Needs both a poor cover of the global range, under 86 of 128, and a contrast more than half the
// spread away from the global one. With spread 60 the block's own contrast must be below 30 or
// above 90.
bool wet(const wet_block_stat& b, int spread) {
    return b.overlap < 86 && std::abs(spread - (b.upper_mean - b.lower_mean)) > spread / 2;
}

int imageMean(const unsigned char* const* img, int width, int height) {
    int32_t sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            sum += img[y][x];
        }
    }
    return sum / (width * height);
}

}  // namespace

int check_line(const unsigned char* bytes, int count) {
    if (count < 1) {
        return -255;
    }
    const auto range = std::minmax_element(bytes, bytes + count);
    return *range.second - *range.first;
}

// Judges only the first kBlock bytes, which for a block from fill_block_data is its top row.
// Values 100 to 110 fail, 100 to 111 pass.
int is_avail_block(const unsigned char* bytes, int count) {
    return check_line(bytes, std::min(count, kBlock)) > 10;
}

int fill_hist_table(const unsigned char* bytes, int count, int32_t* hist) {
    int32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        ++hist[bytes[i]];
        sum += bytes[i];
    }
    // Comes before the division, so a count of 0 returns here. The histogram has already been
    // filled by then.
    if (!is_avail_block(bytes, count)) {
        return -1;
    }
    return std::min(sum / count, 255);
}

void joint_histogram(const int32_t* src, int32_t* dst) {
    for (int i = 0; i < 256; ++i) {
        dst[i] += src[i];
    }
}

int find_hist_avg(const int32_t* hist, int first, int last) {
    int64_t weighted = 0;
    int64_t total = 0;
    for (int i = std::max(first, 0); i <= std::min(last, 255); ++i) {
        weighted += static_cast<int64_t>(i) * hist[i];
        total += hist[i];
    }
    return total == 0 ? 0 : static_cast<int>(weighted / total);
}

// The overall mean splits the histogram, and its bin belongs to both halves. Ten pixels at 50 and
// ten at 150 split at 100 and give 50 and 150.
void get_hist_mlr(const int32_t* hist, int32_t* upperMean, int32_t* lowerMean) {
    const int a = find_hist_avg(hist, 0, 255);
    if (a == 0) {
        *upperMean = 0;
        *lowerMean = 0;
        return;
    }
    *lowerMean = find_hist_avg(hist, 0, a);
    *upperMean = find_hist_avg(hist, a, 255);
}

// Expresses in 128ths how much of the global range the block's range covers. For a global 50 to
// 149 the span is 100, and a block of 80 to 129 scores 50 * 128 / 100 = 64.
void count_correlation(wet_block_stat* block, int globalUpper, int globalLower) {
    const int c = block->lower_mean;
    const int d = block->upper_mean;
    const int span = globalUpper - globalLower + 1;
    if (span == 0) {
        block->overlap = 0;
    } else if (c > globalLower && d < globalUpper) {
        block->overlap = (d - c + 1) * 128 / span;
    } else if (c <= globalLower && d >= globalUpper) {
        block->overlap = 128;
    } else if (c <= globalLower) {
        block->overlap = (d - globalLower + 1) * 128 / span;
    } else {
        block->overlap = c <= globalUpper ? (globalUpper - c + 1) * 128 / span : 0;
    }
}

void fill_block_data(const unsigned char* const* img, int, int, int left, int top,
                     wet_block_stat* block, int32_t* globalHist) {
    unsigned char bytes[kBlockPixels];
    for (int y = 0; y < kBlock; ++y) {
        std::copy(img[top + y] + left, img[top + y] + left + kBlock, bytes + y * kBlock);
    }
    int32_t hist[256] = {};
    // The cast turns -1 into 255, which is above kDarkestUsable, so a flat block is dropped by the
    // same test as a bright one.
    block->block_mean = static_cast<unsigned char>(fill_hist_table(bytes, kBlockPixels, hist));
    if (block->block_mean <= kDarkestUsable) {
        get_hist_mlr(hist, &block->upper_mean, &block->lower_mean);
        joint_histogram(hist, globalHist);
    }
}

int wet_finger_detector(const unsigned char* const* img, int width, int height, int* result) {
    *result = 0;
    // Whole blocks only: of 100 pixels the last 4 belong to no block, though they still count in
    // the image mean.
    const int columns = width / kBlock;
    const int rows = height / kBlock;
    if (columns < 1 || rows < 1) {
        *result = kNoVerdict;
        return G3_OK;
    }
    auto* blocks = static_cast<wet_block_stat*>(
        KSCAlloc(static_cast<size_t>(columns) * rows, sizeof(wet_block_stat)));
    if (blocks == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int mean = imageMean(img, width, height);
    int32_t globalHist[256] = {};
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < columns; ++bx) {
            fill_block_data(img, width, height, bx * kBlock, by * kBlock,
                            &blocks[by * columns + bx], globalHist);
        }
    }
    int32_t upper = 0;
    int32_t lower = 0;
    get_hist_mlr(globalHist, &upper, &lower);
    int countedBlocks = 0;
    int wetBlocks = 0;
    if (upper != lower) {
        for (int i = 0; i < columns * rows; ++i) {
            count_correlation(&blocks[i], upper, lower);
            if (counted(blocks[i], mean)) {
                ++countedBlocks;
                wetBlocks += wet(blocks[i], upper - lower);
            }
        }
    }
    *result = countedBlocks == 0 ? kNoVerdict : 100 * wetBlocks / countedBlocks;
    KSFree(blocks);
    return G3_OK;
}

}  // namespace img_util
