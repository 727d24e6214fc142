/*
 * Contrast-stretches a grey image against its surroundings. The mean image holds local means on
 * entry and is overwritten pixel by pixel with the result, the stretch range coming from the mean
 * and the window average of |mean - pixel|. The second normaliser also records that range, leaves
 * pixels of too small a range unstretched and fills them afterwards from stretched pixels of
 * similar grey. The last function runs the whole chain on one contiguous buffer, building the mean
 * image by smoothing a copy.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/img_local_stretch.h"

namespace idsys {

namespace {

using img_util::detail::GreyRange;
using img_util::detail::greyRange;
using img_util::detail::stretchGrey;

// The window values of both normalisers: |mean - img| of each row as it enters.
auto spreadRowOf(const unsigned char* const* img, const unsigned char* const* mean, int width) {
    return [img, mean, width](int y, unsigned char* copy) {
        const unsigned char* a = img[y];
        const unsigned char* b = mean[y];
        for (int x = 0; x < width; ++x) {
            copy[x] = static_cast<unsigned char>(std::abs(b[x] - a[x]));
        }
    };
}

// Stretched values gathered by the grey level (over 4) they came from, and the
// flat pixels, whose values are filled in from them afterwards.
class FlatFill {
  public:
    // The shift puts four neighbouring greys in one bin, so 0..255 covers exactly the 64 bins:
    // greys 128 to 131 all go to bin 32.
    void addStretched(int grey, int value) {
        sum_[grey >> 2] += value;
        ++count_[grey >> 2];
    }
    void addFlat(int grey) {
        flatSum_ += grey;
        ++flatCount_;
    }
    // Turns the bin sums into means in place, so it may run only once per object. If greys 129 and
    // 131 were stretched to 100 and 121, bin 32 becomes 221 / 2 = 110, and a flat pixel of grey
    // 130 is set to 110. A bin with a single entry already holds its mean, and an empty bin falls
    // back to the mean grey of the flat pixels.
    void fill(unsigned char* pixels, const unsigned char* flags, int n) {
        for (int bin = 0; bin < kBins; ++bin) {
            if (count_[bin] > 1) {
                sum_[bin] /= count_[bin];
            }
        }
        // The test avoids a division by zero when no pixel was flat; with one flat pixel the sum
        // is the mean.
        const int32_t flatMean = flatCount_ > 1 ? flatSum_ / flatCount_ : flatSum_;
        for (int i = 0; i < n; ++i) {
            if (flags[i] != 0) {
                const int bin = pixels[i] >> 2;
                pixels[i] = static_cast<unsigned char>(count_[bin] >= 1 ? sum_[bin] : flatMean);
            }
        }
    }

  private:
    static constexpr int kBins = 64;
    int32_t sum_[kBins] = {};
    int32_t count_[kBins] = {};
    int32_t flatSum_ = 0;
    int32_t flatCount_ = 0;
};

}  // namespace

void IDNormalizeImage(int width, int height, const unsigned char* const* img,
                      unsigned char* const* mean, int radius) {
    if (img == nullptr || mean == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    // A row's means must still be intact when its spreads are taken, so each row has to enter the
    // window before its results are written over them.
    detail::byteWindowSums(width, height, radius, spreadRowOf(img, mean, width),
                           [img, mean](int y, int x, int32_t sum, int32_t count) {
                               const GreyRange range = greyRange(mean[y][x], sum / count);
                               mean[y][x] = stretchGrey(img[y][x], range);
                           });
}

void IDNormalizeImage2(int width, int height, const unsigned char* const* img,
                       unsigned char* const* mean, int radius, int minRange,
                       unsigned char* const* range) {
    if (img == nullptr || mean == nullptr || range == nullptr ||
        !detail::imageUsable(width, height)) {
        return;
    }
    unsigned char** flags = IDAllocByteImage(width, height);
    if (flags == nullptr) {
        return;
    }
    // Only the low eight bits count, so a minRange of 256 acts as 0.
    const int floor = minRange & 0xFF;
    FlatFill fill;
    const bool done =
        detail::byteWindowSums(width, height, radius, spreadRowOf(img, mean, width),
                               [&](int y, int x, int32_t sum, int32_t count) {
                                   const GreyRange window = greyRange(mean[y][x], sum / count);
                                   const int a = img[y][x];
                                   range[y][x] = static_cast<unsigned char>(window.hi - window.lo);
                                   // A range equal to the floor still counts as flat: with floor
                                   // 3, a window of 100..103 is flat and one of 100..104 is
                                   // stretched.
                                   if (window.hi - window.lo > floor) {
                                       mean[y][x] = stretchGrey(a, window);
                                       fill.addStretched(a, mean[y][x]);
                                   } else {
                                       // The original grey has to stay here until the end, because
                                       // fill() finds the pixel's bin from it.
                                       mean[y][x] = static_cast<unsigned char>(a);
                                       flags[y][x] = 255;
                                       fill.addFlat(a);
                                   }
                               });
    // Without a completed window pass the mean image may still hold means and the bins may be
    // incomplete, so the fill is skipped. It walks the image as one run from mean[0], which
    // requires contiguous rows.
    if (done) {
        fill.fill(mean[0], flags[0], width * height);
    }
    IDFreeImage(flags, height);
}

void _Normalize_image(unsigned char* buffer, int width, int height) {
    if (buffer == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    unsigned char** a = IDAllocByteImage(width, height);
    unsigned char** b = IDAllocByteImage(width, height);
    unsigned char** range = IDAllocByteImage(width, height);
    if (a != nullptr && b != nullptr && range != nullptr) {
        const int n = width * height;
        std::copy(buffer, buffer + n, a[0]);
        IDPuttyImage(width, height, a);
        // The smoothed copy serves as the local mean, while a keeps the unsmoothed greys that are
        // stretched against it.
        IDCopyByteImage(b, a, width, height);
        IDSmoothImage(width, height, b, 3);
        IDNormalizeImage2(width, height, a, b, 4, 3, range);
        std::copy(b[0], b[0] + n, buffer);
    }
    IDFreeImage(a, height);
    IDFreeImage(b, height);
    IDFreeImage(range, height);
}

}  // namespace idsys
