/*
 * Resizes an 8-bit image by area averaging, where each output pixel is the mean of the source area
 * it covers. Overlaps are counted in whole units, so no fractions arise before the final division.
 * pourUnits walks one axis and serves twice: rowSums uses it across a row, IPresample down the
 * rows. The result is a new buffer that passes to the caller, or null.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

// The unit counters were 16 bits wide.
constexpr int kLargestSide = 32767;

bool sideFits(int n) {
    return n >= 1 && n <= kLargestSide;
}

// n sources of newN units each poured into newN outputs of n units each, in
// order: add(source, units) moves units of a source into the open output,
// close(k) ends output k.
template <typename Add, typename Close>
void pourUnits(int n, int newN, Add add, Close close) {
    // With n = 3 and newN = 2, output 0 takes 2 units of source 0 and 1 of source 1, and output 1
    // takes 1 of source 1 and 2 of source 2. Both sides hold n * newN units in total, so the
    // sources run out exactly when the last output closes.
    int source = 0;
    int left = newN;
    int need = n;
    for (int k = 0; k < newN;) {
        const int take = std::min(left, need);
        add(source, take);
        left -= take;
        need -= take;
        if (need == 0) {
            close(k++);
            need = n;
        }
        if (left == 0) {
            ++source;
            left = newN;
        }
    }
}

// One source row's weighted sums per output column.
void rowSums(const unsigned char* row, int width, int newWidth, int32_t* sums) {
    int32_t sum = 0;
    pourUnits(
        width, newWidth, [row, &sum](int x, int units) { sum += units * row[x]; },
        [sums, &sum](int k) {
            sums[k] = sum;
            sum = 0;
        });
}

}  // namespace

unsigned char* IPresample(const unsigned char* data, int width, int height, int newWidth,
                          int newHeight) {
    if (data == nullptr || !sideFits(width) || !sideFits(height) || !sideFits(newWidth) ||
        !sideFits(newHeight) || !detail::imageUsable(width, height) ||
        !detail::imageUsable(newWidth, newHeight)) {
        return nullptr;
    }
    const size_t across = static_cast<size_t>(newWidth);
    auto* out = static_cast<unsigned char*>(KSAlloc(across * newHeight));
    auto* sums = static_cast<int32_t*>(KSCAlloc(across, sizeof(int32_t)));
    auto* open = static_cast<int32_t*>(KSCAlloc(across, sizeof(int32_t)));
    if (out == nullptr || sums == nullptr || open == nullptr) {
        KSFree(out);
        out = nullptr;
    } else {
        // The units of an output pixel add up to width across and height down, so their product is
        // the divisor. Sides of at most 32767 keep that product within 32 bits.
        const int32_t area = width * height;
        int current = -1;
        pourUnits(
            height, newHeight,
            [&](int y, int units) {
                // A source row shared by several outputs arrives in consecutive calls, so its sums
                // are computed once and reused.
                if (y != current) {
                    rowSums(data + static_cast<ptrdiff_t>(y) * width, width, newWidth, sums);
                    current = y;
                }
                for (size_t x = 0; x < across; ++x) {
                    open[x] += units * sums[x];
                }
            },
            [&](int k) {
                unsigned char* row = out + static_cast<size_t>(k) * across;
                for (size_t x = 0; x < across; ++x) {
                    // Adding half the area rounds to nearest, and the reset starts the next output
                    // row from zero.
                    row[x] = static_cast<unsigned char>((open[x] + area / 2) / area);
                    open[x] = 0;
                }
            });
    }
    KSFree(sums);
    KSFree(open);
    return out;
}

}  // namespace idsys
