/*
 * Compares the in-place smoothing and normalising filters with slow oracles that recompute each
 * pixel from its whole window. An oracle reads one plane and writes another, so a filter that let
 * its already changed pixels leak into later windows would differ. The normalisers take image A
 * and a smoothed B, derive a local range from their difference and stretch A into it, leaving the
 * result in B. Since the filters overwrite their image, the expected plane has to be computed
 * before the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// A value per pixel, row after row.
using Plane = std::vector<int>;

Plane pixelsOf(const TestImage& img) {
    return Plane(img.data(), img.data() + img.size());
}

Plane puttyOracle(const Plane& p, int w, int h) {
    Plane out(p.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Near the frame the window holds fewer than nine values, down to one for a 1 x 1
            // image, so its size decides the formula below.
            const std::vector<int> v =
                windowValues(w, h, x, y, 1, [&](int i, int k) { return p[k * w + i]; });
            int s = 0;
            for (int q : v) {
                s += q;
            }
            const int n = static_cast<int>(v.size());
            // A full window uses shifts in place of a division by 9. They come out slightly low:
            // nine times 255 is 2295, and 286 + 2 - 35 = 253. Clipped windows use the exact
            // truncated mean, so a uniform frame keeps its level.
            out[y * w + x] = n == 9 ? (s >> 3) + (s >> 10) - (s >> 6) : s / n;
        }
    }
    return out;
}

Plane filterSmoothOracle(const Plane& p, int w, int h, int r) {
    Plane out(p.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out[y * w + x] = windowMean(w, h, x, y, r, [&](int i, int k) { return p[k * w + i]; });
        }
    }
    return out;
}

struct Stretch {
    int lo, hi;
};

// The range a pixel of A is stretched from: B's value at the pixel, plus and minus the mean
// absolute difference of A and B over the window, cut to 0..255. With B at 100 and a mean
// difference of 105 it is 0 to 205. Its two ends are equal only when that mean is 0.
Stretch localRange(const Plane& a, const Plane& b, int w, int h, int x, int y, int r) {
    const int m = windowMean(w, h, x, y, r,
                             [&](int i, int k) { return std::abs(b[k * w + i] - a[k * w + i]); });
    const int centre = b[y * w + x];
    return {m > centre ? 0 : centre - m, centre + m > 255 ? 255 : centre + m};
}

// Maps lo..hi onto 0..255, truncating: 100 in 50..150 gives 50 * 255 / 100 = 127. The two early
// returns also cover lo == hi, so the division never sees a zero divisor.
int stretched(int a, Stretch s) {
    if (a <= s.lo) {
        return 0;
    }
    if (a >= s.hi) {
        return 255;
    }
    return (a - s.lo) * 255 / (s.hi - s.lo);
}

Plane normalizeOracle(const Plane& a, const Plane& b, int w, int h, int r) {
    Plane out(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Stretch s = localRange(a, b, w, h, x, y, r);
            // An empty range keeps A's pixel. Without this case, stretched would send a pixel
            // equal to both ends to 0, and an image normalised against itself would turn black.
            out[y * w + x] = s.lo == s.hi ? a[y * w + x] : stretched(a[y * w + x], s);
        }
    }
    return out;
}

// Range plane and result of the normaliser with its flat fill.
struct Normalized2 {
    Plane out;
    Plane range;
};

// Works in two passes. The first stretches pixels whose range exceeds the minimum and gathers
// their results in 64 bins of four levels of A, so levels 100 to 103 share bin 25. The second
// fills the flat pixels from those bins, which must be complete by then because a pixel later in
// the image may still add to them.
Normalized2 normalize2Oracle(const Plane& a, const Plane& b, int w, int h, int r, int minRange) {
    Normalized2 res{Plane(a.size()), Plane(a.size())};
    std::vector<int64_t> binSum(64), binCount(64);
    std::vector<bool> flat(a.size());
    int64_t flatSum = 0;
    int64_t flatCount = 0;
    for (int i = 0; i < w * h; ++i) {
        const Stretch s = localRange(a, b, w, h, i % w, i / w, r);
        res.range[i] = s.hi - s.lo;
        // Only the low byte of the minimum counts, and the comparison is strict. Both -1 and 0x1FF
        // become 255, which no range can exceed, so with them each pixel is flat.
        if (s.hi - s.lo > (minRange & 0xFF)) {
            res.out[i] = stretched(a[i], s);
            binSum[a[i] / 4] += res.out[i];
            ++binCount[a[i] / 4];
        } else {
            flat[i] = true;
            flatSum += a[i];
            ++flatCount;
        }
    }
    // With no flat pixel the sum is 0 and with one it is already the mean, so the division is left
    // to counts above one.
    const int64_t flatMean = flatCount > 1 ? flatSum / flatCount : flatSum;
    for (int i = 0; i < w * h; ++i) {
        if (flat[i]) {
            const int bin = a[i] / 4;
            // A flat pixel takes the mean stretched result of its bin, which keeps it in line with
            // stretched pixels of similar level. If nothing was stretched in that bin, it takes
            // the mean of the flat pixels of A.
            res.out[i] = static_cast<int>(
                (binCount[bin] >= 1 ? binSum[bin] / binCount[bin] : flatMean) & 0xFF);
        }
    }
    return res;
}

struct FilterSize {
    int w, h;
};
// The first four sizes have no complete 3 x 3 window, so they exercise just the clipped formula;
// the last two have both interior and frame.
const FilterSize kFilterSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {17, 11}, {40, 33}};

}  // namespace

TEST(IdFilter, PuttyMatchesItsWindowOracle) {
    for (const FilterSize& s : kFilterSizes) {
        TestImage img(s.w, s.h);
        img.randomise(static_cast<unsigned>(s.w * 31 + s.h));
        const Plane expected = puttyOracle(pixelsOf(img), s.w, s.h);
        IDPuttyImage(s.w, s.h, img.rows());
        EXPECT_EQ(pixelsOf(img), expected) << s.w << " x " << s.h;
    }
}

// In the interior the shifts lose 2 at both levels: 255 gives 253, and 100 gives 112 + 0 - 14 =
// 98.
TEST(IdFilter, PuttyOfAUniformImageKeepsItsFrame) {
    for (const int value : {255, 100}) {
        TestImage img(6, 5, static_cast<unsigned char>(value));
        IDPuttyImage(6, 5, img.rows());
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inner = x > 0 && x < 5 && y > 0 && y < 4;
                EXPECT_EQ(img.at(x, y), inner ? value - 2 : value) << x << "," << y;
            }
        }
    }
}

TEST(IdFilter, SmoothMatchesItsWindowOracle) {
    for (const FilterSize& s : kFilterSizes) {
        // Radius 0 must change nothing, and 60 is larger than the longest side, 40.
        for (const int r : {0, 1, 2, 3, 7, 60}) {
            TestImage img(s.w, s.h);
            img.randomise(static_cast<unsigned>(s.w * 7 + s.h * 3 + r));
            const Plane before = pixelsOf(img);
            const Plane expected = filterSmoothOracle(before, s.w, s.h, r);
            IDSmoothImage(s.w, s.h, img.rows(), r);
            EXPECT_EQ(pixelsOf(img), expected) << s.w << " x " << s.h << " radius " << r;
            if (r == 0) {
                EXPECT_EQ(pixelsOf(img), before);
            }
        }
    }
}

TEST(IdFilter, NormalizeMatchesItsWindowOracle) {
    for (const FilterSize& s : kFilterSizes) {
        for (const int r : {0, 1, 4, 30}) {
            TestImage a(s.w, s.h);
            TestImage b(s.w, s.h);
            a.randomise(static_cast<unsigned>(s.w + r));
            b.randomise(static_cast<unsigned>(s.h * 5 + r), 40, 220);
            const Plane expected = normalizeOracle(pixelsOf(a), pixelsOf(b), s.w, s.h, r);
            IDNormalizeImage(s.w, s.h, a.rows(), b.rows(), r);
            EXPECT_EQ(pixelsOf(b), expected) << s.w << " x " << s.h << " radius " << r;
        }
    }
}

TEST(IdFilter, NormalizeOfAnImageAgainstItselfKeepsIt) {
    TestImage a(13, 9);
    TestImage b(13, 9);
    a.randomise(3);
    IDCopyByteImage(b.rows(), a.rows(), 13, 9);
    IDNormalizeImage(13, 9, a.rows(), b.rows(), 2);
    EXPECT_EQ(b.pixels(), a.pixels());
}

TEST(IdFilter, NormalizePushesPixelsOutsideTheLocalRangeToTheEnds) {
    // A: 0 everywhere but a 250 in the middle; B: 100 everywhere. The spread is
    // small, so A's 0 falls below the range and its 250 above it.
    TestImage a(9, 9, 0);
    TestImage b(9, 9, 100);
    a.at(4, 4) = 250;
    // At the centre the mean difference is (8 * 100 + 150) / 9 = 105, so the range is 0 to 205 and
    // 250 lies above it. At the other 80 pixels the lower end is 0, and A's 0 counts as at or
    // below it.
    IDNormalizeImage(9, 9, a.rows(), b.rows(), 1);
    EXPECT_EQ(b.at(4, 4), 255);
    EXPECT_EQ(b.at(0, 0), 0);
    EXPECT_EQ(b.count(0), 80);
}

TEST(IdFilter, Normalize2MatchesItsOracle) {
    for (const FilterSize& s : kFilterSizes) {
        for (const int minRange : {3, 40, -1, 0x1FF}) {
            TestImage a(s.w, s.h);
            TestImage b(s.w, s.h);
            // Filled with 77 beforehand, so a range value the filter did not write shows up.
            TestImage range(s.w, s.h, 77);
            a.randomise(static_cast<unsigned>(s.w * 3 + minRange));
            b.randomise(static_cast<unsigned>(s.h + minRange), 60, 200);
            // Some flat places: B equal to A in the first rows.
            for (int y = 0; y < s.h / 3; ++y) {
                // Rows of zero difference give a zero range where the whole window lies inside
                // them, next to rows that are stretched normally.
                for (int x = 0; x < s.w; ++x) {
                    b.at(x, y) = a.at(x, y);
                }
            }
            const Normalized2 expected =
                normalize2Oracle(pixelsOf(a), pixelsOf(b), s.w, s.h, 2, minRange);
            IDNormalizeImage2(s.w, s.h, a.rows(), b.rows(), 2, minRange, range.rows());
            EXPECT_EQ(pixelsOf(b), expected.out) << s.w << " x " << s.h << " min " << minRange;
            EXPECT_EQ(pixelsOf(range), expected.range);
        }
    }
}

// Equal images have a zero range throughout, so nothing enters the bins and each pixel gets the
// truncated mean of the image.
TEST(IdFilter, Normalize2OfAnImageAgainstItselfFillsItsMean) {
    TestImage a(11, 7);
    TestImage b(11, 7);
    TestImage range(11, 7, 9);
    a.randomise(21);
    IDCopyByteImage(b.rows(), a.rows(), 11, 7);
    int sum = 0;
    for (int i = 0; i < a.size(); ++i) {
        sum += a.data()[i];
    }
    IDNormalizeImage2(11, 7, a.rows(), b.rows(), 4, 3, range.rows());
    EXPECT_EQ(b.count(static_cast<unsigned char>(sum / a.size())), b.size());
    EXPECT_EQ(range.count(0), range.size());
}

TEST(IdFilter, StandardChainIsPuttySmoothAndNormalize2) {
    for (const FilterSize& s : {FilterSize{1, 1}, FilterSize{5, 4}, FilterSize{37, 29}}) {
        TestImage img(s.w, s.h);
        img.randomise(static_cast<unsigned>(s.w * s.h));
        const Plane a = puttyOracle(pixelsOf(img), s.w, s.h);
        const Plane b = filterSmoothOracle(a, s.w, s.h, 3);
        // B is smoothed from the putty result, not from the input, and the same putty result
        // serves as A. The chain uses radius 3 for smoothing, then radius 4 and minimum range 3
        // for normalising.
        const Plane expected = normalize2Oracle(a, b, s.w, s.h, 4, 3).out;
        const Plane before = pixelsOf(img);
        _Normalize_image(img.data(), s.w, s.h);
        EXPECT_EQ(pixelsOf(img), expected) << s.w << " x " << s.h;
        // A single pixel passes each step unchanged: its window is itself, its range is 0, and the
        // flat mean of one pixel is its own value.
        if (s.w == 1) {
            EXPECT_EQ(pixelsOf(img), before);
        }
    }
}

// A zero or negative side, a null image or a null range plane must leave the pixels as they were.
TEST(IdFilter, RefusesWhatItCannotFilter) {
    TestImage img(4, 4);
    img.randomise(1);
    const std::vector<unsigned char> before = img.pixels();
    IDPuttyImage(0, 4, img.rows());
    IDSmoothImage(4, -1, img.rows(), 2);
    IDPuttyImage(4, 4, nullptr);
    IDNormalizeImage(4, 4, img.rows(), nullptr, 1);
    IDNormalizeImage2(4, 4, img.rows(), img.rows(), 1, 3, nullptr);
    _Normalize_image(nullptr, 4, 4);
    _Normalize_image(img.data(), 0, 4);
    EXPECT_EQ(img.pixels(), before);
}
