/*
 * Separates ridged foreground from background by the grey sum and variance of 6 x 6 cells. A first
 * pass over a coarse grid derives the bars, then every pixel is judged by the cell around it,
 * which fills the mask and the coverage. The grid also yields a map of cell variances, which can
 * be drawn back into an image-sized mask and whose own variance serves as a score. The measuring
 * functions need at least 6 x 6 pixels, with rows stored back to back.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

constexpr int kCell = 6;
constexpr int kCellPixels = kCell * kCell;

struct CellStats {
    int32_t sum;
    int32_t variance;
};

// The caller keeps the cell inside the image. The mean is truncated: 18 pixels of 10 and 18 of 13
// give a mean of 11, squares of 90 and a variance of 2.
CellStats cellStats(const unsigned char* img, int stride, int left, int top) {
    const unsigned char* first = img + static_cast<size_t>(top) * stride + left;
    int32_t sum = 0;
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            sum += first[y * stride + x];
        }
    }
    const int mean = sum / kCellPixels;
    int32_t squares = 0;
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            const int d = first[y * stride + x] - mean;
            squares += d * d;
        }
    }
    return {sum, squares / kCellPixels};
}

// Visits the sampled cells in grid order; a cell ending on the last row or column
// is not sampled, so a side that is a multiple of six samples one cell fewer.
template <typename Visit>
void forEachCell(const unsigned char* img, int width, int height, Visit visit) {
    int index = 0;
    for (int top = 0; top < height - kCell; top += kCell) {
        for (int left = 0; left < width - kCell; left += kCell) {
            visit(index++, cellStats(img, width, left, top));
        }
    }
}

bool tooSmall(int width, int height) {
    return width < kCell || height < kCell;
}

// Whole cells, which is never fewer than forEachCell visits: 12 x 12 gives 4 with 1 visited, 13 x
// 13 gives 4 with 4 visited.
size_t cellCount(int width, int height) {
    return static_cast<size_t>(width / kCell) * static_cast<size_t>(height / kCell);
}

// Bars of the bsd coverage from the sampled cells.
struct BsdBars {
    int texture;  // variance above which a cell is ridged
    int bright;   // 36-pixel sum of three quarters of the image mean
    int ridge;    // brightness of ridged cells, scaled by the gain
};

// False when the cell arrays cannot be had.
bool bsdBars(const unsigned char* img, int width, int height, int gain, BsdBars* bars) {
    int32_t vmax = 0;
    int32_t* sums = static_cast<int32_t*>(KSCAlloc(cellCount(width, height), sizeof(int32_t)));
    int32_t* vars = static_cast<int32_t*>(KSCAlloc(cellCount(width, height), sizeof(int32_t)));
    if (sums == nullptr || vars == nullptr) {
        KSFree(sums);
        KSFree(vars);
        return false;
    }
    int cells = 0;
    forEachCell(img, width, height, [&](int i, CellStats s) {
        sums[i] = s.sum;
        vars[i] = s.variance;
        vmax = std::max(vmax, s.variance);
        cells = i + 1;
    });
    // Needs the largest variance of the whole grid, which is why the cells are stored first and
    // compared with the bar afterwards. A maximum of 500 gives 7500 / 128 = 58; small maxima fall
    // back to 20.
    bars->texture = std::max(20, 15 * vmax / 128);
    const int n = width * height;
    int32_t total = 0;
    for (int i = 0; i < n; ++i) {
        total += img[i];
    }
    // 27 is three quarters of 36, so a mean of 100 gives 2700.
    bars->bright = total / n * 27;
    bars->ridge = 0;
    int32_t ridgedSum = 0;
    int ridged = 0;
    for (int i = 0; i < cells; ++i) {
        if (vars[i] > bars->texture) {
            ridgedSum += sums[i];
            ++ridged;
        }
    }
    if (ridged > 0) {
        // Nine eighths of the mean ridged sum, where a gain of 128 stands for one: a mean sum of
        // 3600 becomes 4050, and a gain of 64 halves that to 2025.
        const int a = ridgedSum / ridged * 9 / 8;
        bars->ridge = (gain * a + 64) / 128;
    }
    KSFree(sums);
    KSFree(vars);
    return true;
}

bool isBackground(CellStats s, const BsdBars& bars, int mode, int bright) {
    // The texture bar is at least 20, so this never catches a ridged cell.
    if (s.variance <= 14 && (bright == 0 || s.sum > bars.bright)) {
        return true;
    }
    if (s.variance > bars.texture) {
        return false;
    }
    // For the remaining cells the mode decides: 0 takes those at or above the ridge bar as
    // background, 1 those at or below it, and other modes take them all. With no ridged cell in
    // the grid the bar is 0, so mode 0 takes them all too.
    if (mode == 0) {
        return s.sum >= bars.ridge;
    }
    return mode != 1 || s.sum <= bars.ridge;
}

}  // namespace

int count_percentage_bsd_opt2(const unsigned char* const* img, int width, int height,
                              unsigned char* const* mask, int mode, int gain, int bright,
                              int* coverage) {
    *coverage = 0;
    // Done before the size check, so a failing call leaves a zeroed mask as well. The image is
    // read while the mask is written, so the two must not overlap.
    if (mask != nullptr && detail::pixelCount(width, height) > 0) {
        std::memset(mask[0], 0, static_cast<size_t>(width) * height);
    }
    if (tooSmall(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    const unsigned char* p = img[0];
    BsdBars bars{};
    if (!bsdBars(p, width, height, gain, &bars)) {
        return G3_ERR_NO_MEMORY;
    }
    int background = 0;
    for (int y = 0; y < height; ++y) {
        // The cell reaches two pixels before and three after the current one and is pushed inwards
        // at the borders: with a height of 20, row 19 uses top 14.
        const int top = std::min(std::max(y - 2, 0), height - kCell);
        for (int x = 0; x < width; ++x) {
            const int left = std::min(std::max(x - 2, 0), width - kCell);
            if (isBackground(cellStats(p, width, left, top), bars, mode, bright)) {
                ++background;
                if (mask != nullptr) {
                    mask[y][x] = 255;
                }
            }
        }
    }
    // Coverage runs from 0 to 128: a quarter of background gives 96.
    const int n = width * height;
    *coverage = (n - background) * 128 / n;
    return G3_OK;
}

void count_percentage_bsd_opt(const unsigned char* const* img, int width, int height,
                              unsigned char* const* mask, int mode, int gain, int* coverage) {
    // The caller gets no result code here; coverage is 0 after a failure.
    count_percentage_bsd_opt2(img, width, height, mask, mode, gain, 0, coverage);
}

int count_percentage_bsd(const unsigned char* const* img, int width, int height,
                         unsigned char* const* mask, int* coverage) {
    return count_percentage_bsd_opt2(img, width, height, mask, 0, 128, 0, coverage);
}

unsigned char* count_stddev_map(const unsigned char* img, int width, int height,
                                int* globalVariance, int* mapWidth, int* mapHeight) {
    if (tooSmall(width, height)) {
        return nullptr;
    }
    auto* map = static_cast<unsigned char*>(KSAlloc(cellCount(width, height)));
    if (map == nullptr) {
        return nullptr;
    }
    forEachCell(img, width, height, [map](int i, CellStats s) {
        // Variances above 255 are capped to fit a byte. The map passes to the caller, who releases
        // it with KSFree.
        map[i] = static_cast<unsigned char>(std::min(s.variance, 255));
    });
    *mapWidth = width / kCell;
    *mapHeight = height / kCell;
    if (globalVariance != nullptr) {
        // variations() reads only through the first row pointer, so the whole image can pass as
        // one long row.
        const unsigned char* rows[1] = {img};
        *globalVariance = variations(rows, width * height, 1);
    }
    return map;
}

void mark_square(unsigned char* mask, int width, int height, int left, int top, int side,
                 int value) {
    // A square that touches the last row or column is refused whole, like one that lies outside;
    // nothing is clipped.
    if (left < 0 || top < 0 || side < 1 || left + side >= width || top + side >= height) {
        return;
    }
    for (int y = top; y < top + side; ++y) {
        std::memset(mask + static_cast<size_t>(y) * width + left, value, static_cast<size_t>(side));
    }
}

void draw_map_mask(unsigned char* mask, int width, int height, const unsigned char* map,
                   int mapWidth, int mapHeight) {
    if (mapWidth != width / kCell || mapHeight != height / kCell || height <= kCell) {
        return;
    }
    int index = 0;
    for (int top = 0; top < height - kCell; top += kCell) {
        for (int left = 0; left < width - kCell; left += kCell) {
            // The loops match those of forEachCell, so index meets the entries in the order they
            // were stored.
            mark_square(mask, width, height, left, top, kCell, map[index++]);
        }
    }
}

int check_vdm_sbsd(const unsigned char* img, int width, int height, unsigned char* mask,
                   int* score) {
    if (tooSmall(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    unsigned char** copy = G3AllocByteImage(width, height);
    unsigned char** smooth = G3AllocByteImage(width, height);
    int rc = copy == nullptr || smooth == nullptr ? G3_ERR_NO_MEMORY : G3_OK;
    if (rc == G3_OK) {
        std::memcpy(copy[0], img, static_cast<size_t>(width) * height);
        rc = G3SmoothImage(smooth, copy, width, height, 1);
    }
    unsigned char* map = nullptr;
    int mapWidth = 0;
    int mapHeight = 0;
    if (rc == G3_OK) {
        unsigned char* s = smooth[0];
        for (int i = 0; i < width * height; ++i) {
            // The cast keeps the low eight bits, so 70 becomes 280 - 256 = 24.
            s[i] = static_cast<unsigned char>(s[i] * 4);
        }
        map = count_stddev_map(s, width, height, nullptr, &mapWidth, &mapHeight);
        rc = map == nullptr ? G3_ERR_NO_MEMORY : G3_OK;
    }
    if (rc == G3_OK) {
        const unsigned char* rows[1] = {map};
        *score = variations(rows, mapWidth * mapHeight, 1);
        if (mask != nullptr) {
            draw_map_mask(mask, width, height, map, mapWidth, mapHeight);
        }
    }
    KSFree(map);
    G3FreeImage(copy);
    G3FreeImage(smooth);
    return rc;
}

}  // namespace img_util
