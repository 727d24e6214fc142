/*
 * Repairs known sensor defects in a grey image. Marked pixels are rebuilt one at a time: the
 * orientation around a pixel is computed, reduced to one of eight directions and used to take a
 * value along the ridge, with further passes for pixels that failed. Fixed column offsets are
 * removed separately by subtracting each column's mean.
 */
#include <algorithm>
#include <climits>
#include <cstdint>

#include "algorithm/id/id_pixel_fix.h"
#include "algorithm/id/id_work.h"

namespace idsys {

namespace {

constexpr int kOrientWindow = 16;
constexpr unsigned char kNoOrientation = 255;

// One of eight directions, each about 15 orientation steps wide, the first
// centred on orientation 0.
int directionOf(int orientation) {
    // Multiplying by 274 / 4096 divides by about 14.95. Orientations 0 to 7 give direction 0 and 8
    // gives 1; from 113 on the quotient is 8, which the remainder wraps to 0, because the
    // directions form a circle.
    return ((orientation + 7) * 274 / 4096) % 8;
}

// One pass in reading order; the pixels it could not repair.
int repairPass(unsigned char* img, int width, int height, unsigned char* map) {
    int left = 0;
    for (int y = 0; y < height; ++y) {
        unsigned char* imgRow = img + static_cast<size_t>(y) * width;
        unsigned char* mapRow = map + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if ((mapRow[x] & 1) == 0) {
                continue;
            }
            const int o =
                IDComputeBadPointOrientImage(img, map, x, y, width, height, kOrientWindow);
            const int v = o == kNoOrientation
                              ? -1
                              : IDFixByDir(imgRow, mapRow, width, height, x, y, directionOf(o));
            // A failed pixel keeps its mark, so the next pass tries it again when more of its
            // neighbours may have been repaired.
            if (v < 0) {
                ++left;
                continue;
            }
            imgRow[x] = static_cast<unsigned char>(v);
            // The new value has bit 0 clear, so later passes skip this pixel.
            mapRow[x] = kIdBadPointRepaired;
        }
    }
    return left;
}

}  // namespace

int IPbadpointfix(unsigned char* img, int width, int height, unsigned char* map, int passes) {
    if (img == nullptr || map == nullptr || passes < 0) {
        return -1;
    }
    if (!detail::imageUsable(width, height)) {
        return 0;
    }
    int left = 0;
    for (int pass = 0; pass < passes; ++pass) {
        left = repairPass(img, width, height, map);
        if (left == 0) {
            break;
        }
    }
    return left;
}

unsigned char* count_mean_clumn(const unsigned char* img, int width, int rows) {
    if (img == nullptr || !detail::imageUsable(width, rows)) {
        return nullptr;
    }
    // 64-bit sums, so tall images cannot overflow a column.
    IdWorkArray<int64_t> sums(static_cast<size_t>(width));
    auto* means = static_cast<unsigned char*>(KSCAlloc(static_cast<size_t>(width), 1));
    if (!sums || means == nullptr) {
        KSFree(means);
        return nullptr;
    }
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = img + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            sums[x] += row[x];
        }
    }
    for (int x = 0; x < width; ++x) {
        means[x] = static_cast<unsigned char>(sums[x] / rows);
    }
    return means;
}

void IPremove_vertical_line_byte(unsigned char* img, int width, int rows) {
    if (img == nullptr || rows <= 0 || !detail::imageUsable(width, rows)) {
        return;
    }
    unsigned char* means = count_mean_clumn(img, width, rows);
    const size_t count = static_cast<size_t>(width) * rows;
    IdWorkArray<int16_t> diffs(count);
    if (means != nullptr && diffs) {
        int lowest = INT_MAX;
        for (size_t i = 0; i < count; ++i) {
            // A difference lies in -255..255 and needs more than a byte. All of them are stored
            // first because the smallest is known only after the whole image has been seen.
            diffs[i] = static_cast<int16_t>(img[i] - means[i % width]);
            lowest = std::min<int>(lowest, diffs[i]);
        }
        for (size_t i = 0; i < count; ++i) {
            // With a lowest difference of -10, a pixel 5 above its column mean becomes 15 and the
            // lowest one 0.
            img[i] = static_cast<unsigned char>((diffs[i] - lowest) & 0xFF);
        }
    }
    KSFree(means);
}

}  // namespace idsys
