/*
 * Both preparations locate the region, measure its contrast from a histogram, give up with a zero
 * matrix when it is too flat, and otherwise smooth, stretch and optionally write back. Smoothing
 * reads the caller's image, so writing back has to come last. They differ in what they report: the
 * box blur returns the spread found after smoothing, the Gaussian the histogram contrast.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"

// Both preparations turn the centred region of a byte image into a stretched
// 16-bit matrix; an image without contrast gives a zero matrix.

namespace {

constexpr int kDefaultContrastThreshold = 16;
constexpr int kStretchScale = 261120;  // 255 in Q10
constexpr int kGaussSide = 5533;
constexpr int kGaussCentre = 21702;

// The centred region of the matrix's size inside the image.
struct Region {
    unsigned char* first;  // its top-left pixel
    int stride;
    int width;
    int height;

    unsigned char* row(int y) const { return first + static_cast<ptrdiff_t>(y) * stride; }
};

Region centred(unsigned char* image, int width, int height, const g3_matrix16* m) {
    // A width of 160 and a matrix of 132 give x0 = 14. The matrix must not exceed the image, or
    // the offsets turn negative and the region leaves the buffer.
    const int x0 = (width - m->width) / 2;
    const int y0 = (height - m->height) / 2;
    return {image + static_cast<ptrdiff_t>(y0) * width + x0, width, m->width, m->height};
}

int contrastThreshold(const qm_option* option) {
    return option != nullptr ? option->contrast_threshold : kDefaultContrastThreshold;
}

void clear(g3_matrix16* m) {
    // One call clears all rows because the cells are contiguous; there must be at least one row.
    std::memset(m->rows[0], 0, static_cast<size_t>(m->width) * m->height * sizeof(int16_t));
}

// Maps lo .. hi onto 0 .. 255 in Q10; a region without spread (hi at or below
// lo) has nothing to stretch and is left zero.
int stretch(g3_matrix16* m, int lo, int hi) {
    if (hi <= lo) {
        clear(m);
        return 0;
    }
    // For lo 40 and hi 140 the factor is 2611: 90 maps to 127 and 140 to 255. Values above hi are
    // not capped here and come out above 255.
    const int factor = kStretchScale / (hi - lo);
    for (int y = 0; y < m->height; ++y) {
        for (int x = 0; x < m->width; ++x) {
            const int v = m->rows[y][x];
            m->rows[y][x] = static_cast<int16_t>(v < lo ? 0 : ((v - lo) * factor + 512) >> 10);
        }
    }
    return hi - lo;
}

void writeBack(const Region& r, const g3_matrix16* m, const qm_option* option) {
    if (option == nullptr || option->write_back == 0) {
        return;
    }
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            // The clamp is needed because stretched values can exceed a byte.
            const int v = m->rows[y][x];
            r.row(y)[x] = static_cast<unsigned char>(v > 255 ? 255 : (v < 0 ? 0 : v));
        }
    }
}

// 3 x 3 mean clipped at the region's edges; inside, the centre weighs half.
int boxMean(const Region& r, int x, int y) {
    int sum = 0;
    int cells = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy;
            const int xx = x + dx;
            if (yy >= 0 && yy < r.height && xx >= 0 && xx < r.width) {
                sum += r.row(yy)[xx];
                ++cells;
            }
        }
    }
    // The sum already holds the centre once, so adding seven more gives it 8 of 16 parts: centre
    // 100 among neighbours of 20 gives (260 + 700 + 8) / 16 = 60. At an edge the mean is plain and
    // truncated, over four cells in a corner.
    return cells == 9 ? (sum + 7 * r.row(y)[x] + 8) / 16 : sum / cells;
}

// Measures the region's contrast; one at or below the threshold leaves the
// matrix zero.
bool tooFlat(const Region& r, g3_matrix16* m, const qm_option* option, int* contrast) {
    *contrast = hist_diff(r.first, r.stride, r.width, r.height, 16);
    if (*contrast <= contrastThreshold(option)) {
        clear(m);
        return true;
    }
    return false;
}

int mirrored(int i, int n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

int gauss(int left, int centre, int right) {
    // The weights add up to 32768, so the shift by 15 leaves a uniform area unchanged; 16384
    // rounds to nearest.
    return (kGaussSide * left + kGaussCentre * centre + kGaussSide * right + 16384) >> 15;
}

}  // namespace

int hist_diff(const unsigned char* image, int stride, int width, int height, int part) {
    int32_t hist[256] = {};
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            ++hist[row[x]];
        }
    }
    // A 160 x 160 region with part 16 gives q = 1600. With fewer pixels than part, q is 0 and the
    // result is 255, since low stops at 0 and high stays at 255.
    const int q = width * height / part;
    int low = 256;
    int cumulative = 0;
    for (int level = 0; level < 256 && low == 256; ++level) {
        cumulative += hist[level];
        if (cumulative >= q) {
            low = level;
        }
    }
    int high = 255;
    int rest = q - hist[255];
    // With q = 100, 60 pixels at 255 and 50 at 254, the rest falls to 40 and then -10, so high is
    // 254.
    while (rest > 0 && high > 0) {
        --high;
        rest -= hist[high];
    }
    return high - low;
}

int qm_quick_blur(unsigned char* image, int width, int height, g3_matrix16* matrix,
                  const qm_option* option) {
    const Region r = centred(image, width, height, matrix);
    int contrast = 0;
    if (tooFlat(r, matrix, option, &contrast)) {
        return contrast;
    }
    int hi = 0;
    int lo = 255;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const int v = boxMean(r, x, y);
            matrix->rows[y][x] = static_cast<int16_t>(v);
            // Saturated values are left out of the range, so a few black or white spots do not
            // squeeze the stretch. If nothing qualifies, hi stays below lo and stretch clears the
            // matrix.
            hi = v <= 254 && v > hi ? v : hi;
            lo = v >= 1 && v <= 254 && v < lo ? v : lo;
        }
    }
    const int spread = stretch(matrix, lo, hi);
    writeBack(r, matrix, option);
    // The spread is at most 254 - 1 = 253, so the cast loses nothing.
    return static_cast<uint8_t>(spread);
}

// Horizontal pass, then vertical, each rounded; edge indices repeat the edge.
int qm_gaussian_normalize_image(unsigned char* image, int width, int height, g3_matrix16* matrix,
                                const qm_option* option) {
    const Region r = centred(image, width, height, matrix);
    int contrast = 0;
    if (tooFlat(r, matrix, option, &contrast)) {
        return contrast;
    }
    const int w = r.width;
    const int h = r.height;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = r.row(y);
        for (int x = 0; x < w; ++x) {
            matrix->rows[y][x] = static_cast<int16_t>(
                gauss(row[mirrored(x - 1, w)], row[x], row[mirrored(x + 1, w)]));
        }
    }
    int16_t* column = static_cast<int16_t*>(KSCAlloc(h > 0 ? h : 1, sizeof(int16_t)));
    if (column == nullptr) {
        // Without the buffer the half-smoothed matrix is dropped, and the caller's image stays
        // untouched.
        clear(matrix);
        return contrast;
    }
    int hi = 1;
    int lo = 255;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // The vertical pass overwrites the matrix, so it reads from a copy; otherwise each
            // pixel would mix in its already smoothed upper neighbour.
            column[y] = matrix->rows[y][x];
        }
        for (int y = 0; y < h; ++y) {
            const int v = gauss(column[mirrored(y - 1, h)], column[y], column[mirrored(y + 1, h)]);
            matrix->rows[y][x] = static_cast<int16_t>(v);
            hi = v != 255 && v > hi ? v : hi;
            lo = v != 0 && v < lo ? v : lo;
        }
    }
    KSFree(column);
    stretch(matrix, lo, hi);
    writeBack(r, matrix, option);
    return contrast;
}
