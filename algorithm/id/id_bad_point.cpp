/*
 * Estimates the direction of the image structure around a pixel and computes a replacement value
 * from the neighbours along a direction. IDComputeBadPointOrientImage gathers gradients from the
 * unmarked surroundings and quantizes them, and IDFixByDir takes a direction from 0 to 7 and
 * averages with the weights of that direction. The 255 that stands for no usable gradient lies
 * outside this range, so IDFixByDir answers it with -1.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_gradient.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

// Offsets of the eight neighbours in the order of the weight table.
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
// The direction (in 22.5-degree steps) of the line through each neighbour.
constexpr int kNeighbourLine[8] = {2, 4, 6, 0, 0, 6, 4, 2};

// Direction d spreads 16 over the neighbours by angle: 16 to those on its line,
// 8 to those 22.5 degrees off it, nothing further out.
constexpr std::array<std::array<uint8_t, 8>, 8> repairWeights() {
    std::array<std::array<uint8_t, 8>, 8> table{};
    for (int d = 0; d < 8; ++d) {
        for (int n = 0; n < 8; ++n) {
            // Directions repeat after eight steps, so the distance is taken the shorter way round:
            // 7 and 0 are one step apart. Even directions give 16 to two neighbours and odd ones
            // give 8 to four, so each row adds up to 32.
            const int apart = (d - kNeighbourLine[n] + 8) % 8;
            const int steps = std::min(apart, 8 - apart);
            table[d][n] = static_cast<uint8_t>(steps < 2 ? 16 - 8 * steps : 0);
        }
    }
    return table;
}

// The gradient at a pixel reads the same nine pixels, so a single mark among them rules it out.
// The pixel must not lie on the image border.
bool cleanAround(const unsigned char* map, int width, int i, int k) {
    for (int y = k - 1; y <= k + 1; ++y) {
        const unsigned char* row = map + static_cast<size_t>(y) * width;
        if ((row[i - 1] | row[i] | row[i + 1]) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

constexpr std::array<std::array<uint8_t, 8>, 8> IDBO_WGT = repairWeights();

int IDComputeBadPointOrientImage(const unsigned char* img, const unsigned char* map, int x, int y,
                                 int width, int height, int window) {
    const int h = window / 2;
    if (img == nullptr || map == nullptr || h < 0) {
        return 255;
    }
    // The window clipped to the inner pixels, whose 3 x 3 neighbourhoods exist.
    const int left = static_cast<int>(std::max<int64_t>(1, int64_t{x} - h));
    // The 64-bit sums keep x + h from overflowing. A centre far outside the image leaves an empty
    // window, and the result is then 255.
    const int right = static_cast<int>(std::min<int64_t>(width - 2, int64_t{x} + h));
    const int top = static_cast<int>(std::max<int64_t>(1, int64_t{y} - h));
    const int bottom = static_cast<int>(std::min<int64_t>(height - 2, int64_t{y} + h));
    int64_t xx = 0;
    int64_t yy = 0;
    int64_t xy = 0;
    int64_t used = 0;
    for (int k = top; k <= bottom; ++k) {
        const unsigned char* up = img + static_cast<size_t>(k - 1) * width;
        const unsigned char* row = up + width;
        const unsigned char* down = row + width;
        for (int i = left; i <= right; ++i) {
            if (!cleanAround(map, width, i, k)) {
                continue;
            }
            // Right column minus left column, and below, bottom row minus top row. Each difference
            // is at most 765 in size, so its square fits an int.
            const int gx =
                (up[i + 1] + row[i + 1] + down[i + 1]) - (up[i - 1] + row[i - 1] + down[i - 1]);
            const int gy = (down[i - 1] + down[i] + down[i + 1]) - (up[i - 1] + up[i] + up[i + 1]);
            xx += gx * gx;
            yy += gy * gy;
            xy += gx * gy;
            ++used;
        }
    }
    if (used == 0) {
        return 255;
    }
    return IDQuantizeOrient(detail::roundedMean(xx, used), detail::roundedMean(yy, used),
                            detail::roundedMean(xy, used));
}

// Both pointers refer to the start of row y rather than to the start of the image, and the rows
// above and below are reached from there.
int IDFixByDir(const unsigned char* imgRow, const unsigned char* mapRow, int width, int height,
               int x, int y, int dir) {
    if (imgRow == nullptr || mapRow == nullptr || dir < 0 || dir > 7) {
        return -1;
    }
    int sum = 0;
    int weights = 0;
    for (int n = 0; n < 8; ++n) {
        const int64_t nx = int64_t{x} + kNeighbourDx[n];
        const int64_t ny = int64_t{y} + kNeighbourDy[n];
        // The last row and column never take part.
        if (IDBO_WGT[dir][n] == 0 || nx < 0 || nx > width - 2 || ny < 0 || ny > height - 2) {
            continue;
        }
        // For the upper left neighbour of x = 10 at width 100 this is -100 + 9 = -91, an offset
        // back into the previous row.
        const int64_t at = kNeighbourDy[n] * int64_t{width} + nx;
        if ((mapRow[at] & 1) != 0) {
            continue;
        }
        sum += IDBO_WGT[dir][n] * imgRow[at];
        weights += IDBO_WGT[dir][n];
    }
    // Dividing by the weights actually used makes up for skipped neighbours. In direction 0,
    // neighbours of 100 and 103 give 3248 / 32 = 101, and with the second one marked the result is
    // 100.
    return weights > 0 ? sum / weights : -1;
}

}  // namespace idsys
