/*
 * Median filters of two kinds. G3MedianImage takes a free radius, gathers each clipped window from
 * per-column rings and picks the middle by rank, through a sort for short runs and QuickSelect for
 * longer ones. medium_filter handles 3 x 3 windows in place on a flat buffer, with a fixed
 * exchange network and a delayed write-back so that no window reads filtered rows.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

constexpr int kSortBelow = 7;

int rankOf(unsigned char* values, int count, int rank) {
    if (count < kSortBelow) {
        G3Qsort(values, static_cast<size_t>(count), 1, PixelCmp);
        return values[rank];
    }
    return QuickSelect(values, count, rank);
}

// Median of the valid values; the first `fill` values of the ranking are the zeros
// that stand for rows outside the image.
int medianPastFill(unsigned char* values, int count, int fill) {
    const int valid = count - fill;
    // No byte is below 0, so the fill takes the lowest ranks, and genuine zeros mixed in with it
    // do not change the result.
    const int upper = rankOf(values, count, fill + valid / 2);
    if (valid % 2 == 1) {
        return upper;
    }
    // An even count averages the two middle values, rounding down: count 6 with fill 2 uses ranks
    // 4 and 3. The first ranking only reordered the array, so it can be searched again.
    return (upper + rankOf(values, count, fill + (valid - 1) / 2)) / 2;
}

// The fifth smallest of nine by a fixed exchange network.
unsigned char median9(unsigned char p[9]) {
    const auto order = [p](int a, int b) {
        if (p[a] > p[b]) {
            std::swap(p[a], p[b]);
        }
    };
    // The first nine exchanges sort each triple. The next ones bring the largest minimum to 6, the
    // median of the middles to 4 and the smallest maximum to 2; the last three leave the median of
    // those at 4. The sequence must not be reordered.
    order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7);
    order(1, 2), order(4, 5), order(7, 8), order(0, 3), order(5, 8), order(4, 7);
    order(3, 6), order(1, 4), order(2, 5), order(4, 7), order(4, 2), order(6, 4);
    order(4, 2);
    return p[4];
}

void medianRow(const unsigned char* u, const unsigned char* m, const unsigned char* d,
               unsigned char* out, int width) {
    out[0] = m[0];
    out[width - 1] = m[width - 1];
    for (int x = 1; x < width - 1; ++x) {
        unsigned char p[9] = {u[x - 1], u[x],     u[x + 1], m[x - 1], m[x],
                              m[x + 1], d[x - 1], d[x],     d[x + 1]};
        out[x] = median9(p);
    }
}

}  // namespace

int PixelCmp(const void* a, const void* b) {
    return *static_cast<const unsigned char*>(a) - *static_cast<const unsigned char*>(b);
}

// Returns the value of 0-based rank, which must lie in 0..count - 1, and reorders bytes on the
// way. For 5 1 4 2 3 and rank 2 the pivot 4 ends at index 3, the search narrows to 2 1 3, and rank
// 2 is now the last, so its maximum 3 is returned.
int QuickSelect(unsigned char* bytes, int count, int rank) {
    for (;;) {
        if (count == 1) {
            return bytes[0];
        }
        if (rank == 0) {
            return G3ByteMin(bytes, count);
        }
        if (rank == count - 1) {
            return G3ByteMax(bytes, count);
        }
        std::swap(bytes[0], bytes[rank]);
        const unsigned char pivot = bytes[0];
        int i = 1;
        int j = count - 1;
        for (;;) {
            while (i < count && bytes[i] < pivot) {
                ++i;
            }
            // This scan needs no bound, since the pivot itself at index 0 stops it.
            while (bytes[j] > pivot) {
                --j;
            }
            if (i >= j) {
                break;
            }
            std::swap(bytes[i++], bytes[j--]);
        }
        // Everything left of j is now at most the pivot and everything right of it at least the
        // pivot, so j is the pivot's final rank.
        std::swap(bytes[0], bytes[j]);
        if (rank == j) {
            return bytes[j];
        }
        if (rank < j) {
            count = j;
        } else {
            bytes += j + 1;
            count -= j + 1;
            rank -= j + 1;
        }
    }
}

int G3MedianImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int radius) {
    if (detail::pixelCount(width, height) == 0) {
        return G3_OK;
    }
    // Past the larger side a window holds the whole image whatever its radius.
    radius = std::min(std::max(radius, 0), std::max(width, height) - 1);
    const int span = 2 * radius + 1;
    // One ring of the last span rows per column; slots of rows outside hold 0.
    unsigned char** rings = G3CAllocByteImage(span, width);
    auto* values = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(span) * span));
    if (rings == nullptr || values == nullptr) {
        G3FreeImage(rings);
        KSFree(values);
        return G3_ERR_NO_MEMORY;
    }
    const auto feed = [&](int row) {
        // The offset gives rows -radius to -1 the first slots, which are still zero. Later each
        // new row replaces the one span rows earlier, which has just left the window.
        const int slot = (row + radius) % span;
        for (int x = 0; x < width; ++x) {
            rings[x][slot] = row < height ? src[row][x] : 0;
        }
    };
    for (int row = 0; row < radius; ++row) {
        feed(row);
    }
    for (int y = 0; y < height; ++y) {
        feed(y + radius);
        // For height 10 and radius 3, row 1 misses two rows above and row 8 misses two below.
        // Missing columns need no such count because they are never gathered.
        const int rowsOutside = std::max(radius - y, 0) + std::max(y + radius - (height - 1), 0);
        for (int x = 0; x < width; ++x) {
            const int first = std::max(x - radius, 0);
            const int last = std::min(x + radius, width - 1);
            const int columns = last - first + 1;
            for (int c = first; c <= last; ++c) {
                // Ring order is good enough, as a median ignores order. The values must be
                // gathered anew for each pixel because ranking shuffles them.
                std::memcpy(values + (c - first) * span, rings[c], static_cast<size_t>(span));
            }
            dst[y][x] = static_cast<unsigned char>(
                medianPastFill(values, span * columns, rowsOutside * columns));
        }
    }
    G3FreeImage(rings);
    KSFree(values);
    return G3_OK;
}

int medium_filter(unsigned char* buffer, int width, int height) {
    if (buffer == nullptr || width < 3 || height < 3) {
        return 0;
    }
    auto* rows = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(3) * width));
    if (rows == nullptr) {
        return 0;
    }
    const auto row = [buffer, width](int y) { return buffer + static_cast<size_t>(y) * width; };
    const auto filtered = [rows, width](int y) {
        return rows + static_cast<size_t>(y % 3) * width;
    };
    for (int y = 1; y < height - 1; ++y) {
        // Row y - 2 is read by no neighbourhood from here on.
        if (y >= 3) {
            std::memcpy(row(y - 2), filtered(y - 2), static_cast<size_t>(width));
        }
        medianRow(row(y - 1), row(y), row(y + 1), filtered(y), width);
    }
    // The loop has written back rows up to height - 4, so the last two filtered rows are still
    // pending: 7 and 8 for height 10. A height of 3 has only row 1.
    for (int y = std::max(1, height - 3); y < height - 1; ++y) {
        std::memcpy(row(y), filtered(y), static_cast<size_t>(width));
    }
    KSFree(rows);
    return 0;
}

}  // namespace img_util
