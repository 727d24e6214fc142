#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

// The image without a border of the given width, and the levels between which
// all but one per cent of its pixels lie at each end, above its minimum.
class Interior {
  public:
    Interior(const unsigned char* img, int width, int height, int border)
        : img_(img),
          width_(width),
          height_(height),
          border_(border),
          columns_(width - 2 * border),
          rows_(height - 2 * border) {}

    bool usable() const {
        return img_ != nullptr && detail::imageUsable(width_, height_) && columns_ > 0 && rows_ > 0;
    }

    // visit(v) on every pixel, row after row.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (int y = 0; y < rows_; ++y) {
            const unsigned char* row =
                img_ + static_cast<ptrdiff_t>(y + border_) * width_ + border_;
            for (int x = 0; x < columns_; ++x) {
                visit(row[x]);
            }
        }
    }

    int minimum() const {
        int m = 255;
        forEach([&m](int v) { m = std::min(m, v); });
        return m;
    }

    // lo: first level (above the minimum) whose running count passes the cut;
    // hi: first level down from 255 with more than the cut above it.
    void range(int base, int* lo, int* hi) const {
        int64_t hist[256] = {};
        forEach([&hist, base](int v) { ++hist[v - base]; });
        const int64_t n = static_cast<int64_t>(columns_) * rows_;
        const int64_t cut = 10 * n / 1000;
        *lo = 255;
        int64_t running = 0;
        for (int g = 0; g < 256; ++g) {
            running += hist[g];
            if (running > cut) {
                *lo = g;
                break;
            }
        }
        *hi = 0;
        int64_t above = 0;
        for (int g = 255; g >= 0; --g) {
            if (above > cut) {
                *hi = g;
                break;
            }
            above += hist[g];
        }
    }

  private:
    const unsigned char* img_;
    int width_;
    int height_;
    int border_;
    int columns_;
    int rows_;
};

}  // namespace

int image_data_range_roi(const unsigned char* img, int width, int height) {
    const Interior inner(img, width, height, 1);
    if (!inner.usable()) {
        return -1;
    }
    int lo = 0;
    int hi = 0;
    inner.range(inner.minimum(), &lo, &hi);
    return hi - lo;
}

int image_data_variant_mean(const unsigned char* img, int width, int height, int* mid) {
    const Interior inner(img, width, height, 2);
    if (!inner.usable()) {
        return -1;
    }
    const int base = inner.minimum();
    int lo = 0;
    int hi = 0;
    inner.range(base, &lo, &hi);
    const int middle = (base + lo + base + hi) >> 1;
    int64_t sum = 0;
    int64_t count = 0;
    inner.forEach([&](int v) {
        if (v >= base + lo && v <= base + hi) {
            sum += v > middle ? v - middle : middle - v;
            ++count;
        }
    });
    if (mid != nullptr) {
        *mid = middle;
    }
    return count == 0 ? 0 : static_cast<int>(sum / count);
}

}  // namespace idsys
