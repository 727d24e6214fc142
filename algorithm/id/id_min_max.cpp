/*
 * Sliding-window minimum and maximum filters for grey images held as row tables, plus a min-max
 * normalisation of a flat image. The public filters differ only in direction and in the comparison
 * they hand to the shared templates, which feed one line at a time to slideLine. A square window
 * is a column pass followed by a row pass, because the extreme of column extremes equals the
 * extreme of the whole square. Windows are clipped at the image edges, and refused arguments
 * return 0 with the destination untouched.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/img_util.h"

namespace idsys {

namespace {

// The extreme of the clipped window of half-width h around every sample of a
// line of n: in(i) reads sample i, out(i, v) writes result i. The window is
// scanned again only when the sample leaving it held the extreme.
template <typename Better, typename In, typename Out>
void slideLine(int n, int h, Better better, In in, Out out) {
    // Needs 0 <= p < n, since the first sample of the clipped window is read before any bound is
    // tested.
    const auto scan = [&](int p) {
        const int last = std::min(n - 1, p + h);
        unsigned char best = in(std::max(0, p - h));
        for (int i = std::max(0, p - h) + 1; i <= last; ++i) {
            if (better(in(i), best)) {
                best = in(i);
            }
        }
        return best;
    };
    unsigned char best = scan(0);
    out(0, best);
    for (int p = 1; p < n; ++p) {
        const int leaving = p - 1 - h;
        const int entering = p + h;
        // The test is by value, so an equal sample still inside the window also causes a rescan,
        // which costs time but not correctness. Minimum with h = 1 over 3, 5, 4: the results start
        // 3, 3; at p = 2 the leaving 3 equals best, and scanning 5, 4 gives 4. The rescan already
        // covers the entering sample, hence the else.
        if (leaving >= 0 && in(leaving) == best) {
            best = scan(p);
        } else if (entering < n && better(in(entering), best)) {
            best = in(entering);
        }
        out(p, best);
    }
}

bool filterUsable(unsigned char* const* dst, const unsigned char* const* src, int width,
                  int height) {
    // A rescan reads samples at positions already written, so filtering an image onto itself would
    // mix results into later windows.
    return dst != nullptr && src != nullptr && dst != src && detail::imageUsable(width, height);
}

// A half-width past the line covers the same samples as the line itself.
int halfWidth(int k, int n) {
    // The window is 2 * (k / 2) + 1 samples wide, so k = 4 and k = 5 both span five. A k of 1, 0
    // or less gives h = 0, which copies the line.
    return std::min(std::max(k, 0) / 2, n);
}

// Windows down each column.
template <typename Better>
int acrossRows(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
               int k, Better better) {
    if (!filterUsable(dst, src, width, height)) {
        return 0;
    }
    for (int c = 0; c < width; ++c) {
        slideLine(
            height, halfWidth(k, height), better, [src, c](int i) { return src[i][c]; },
            [dst, c](int i, unsigned char v) { dst[i][c] = v; });
    }
    return 0;
}

// Windows along each row.
template <typename Better>
int acrossColumns(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int k, Better better) {
    if (!filterUsable(dst, src, width, height)) {
        return 0;
    }
    for (int r = 0; r < height; ++r) {
        const unsigned char* in = src[r];
        unsigned char* out = dst[r];
        slideLine(
            width, halfWidth(k, width), better, [in](int i) { return in[i]; },
            [out](int i, unsigned char v) { out[i] = v; });
    }
    return 0;
}

// Down the columns into an image of its own, then along the rows.
template <typename Better>
int square(unsigned char* const* dst, const unsigned char* const* src, int width, int height, int k,
           Better better) {
    if (!filterUsable(dst, src, width, height)) {
        return 0;
    }
    // The second pass needs the finished column extremes as its source, and neither pass can work
    // in place.
    unsigned char** between = IDAllocByteImage(width, height);
    if (between == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    acrossRows(between, src, width, height, k, better);
    acrossColumns(dst, between, width, height, k, better);
    IDFreeImage(between, height);
    return 0;
}

}  // namespace

// The window runs over neighbouring rows, so each result comes from its own column.
int IDMinimumRowImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k) {
    return acrossRows(dst, src, width, height, k, std::less<int>());
}

int IDMinimumColImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k) {
    return acrossColumns(dst, src, width, height, k, std::less<int>());
}

int IDMinimumImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                   int height, int k) {
    return square(dst, src, width, height, k, std::less<int>());
}

int IDMaximumRowImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k) {
    return acrossRows(dst, src, width, height, k, std::greater<int>());
}

int IDMaximumColImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k) {
    return acrossColumns(dst, src, width, height, k, std::greater<int>());
}

int IDMaximumImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                   int height, int k) {
    return square(dst, src, width, height, k, std::greater<int>());
}

void IDMaxMinNorImage(unsigned char* dst, const unsigned char* src, int width, int height) {
    if (dst == nullptr || src == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    // memcpy must not be given overlapping buffers, so the in-place call skips the copy.
    if (dst != src) {
        std::memcpy(dst, src, static_cast<size_t>(width) * height);
    }
    // The flat buffer is passed as a table with a single row pointer, so only rows[0] may be read
    // from it.
    unsigned char* const rows[1] = {dst};
    img_util::max_min_normalize(rows, width, height);
}

}  // namespace idsys
