#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"

// A point's descriptor compares box sums around it, in the image and in both
// gradients: four overlapping 5 x 5 boxes, then a 3 x 3 grid of 3 x 3 boxes.

namespace {

constexpr int kChannels = 3;

// Inclusive two-dimensional prefix sums, kept modulo 2^32: a box sum is exact
// whenever it fits 32 bits, whatever the totals reach.
class Integral {
  public:
    explicit Integral(const g3_matrix16* m) : width_(m->width), height_(m->height) {
        const size_t n = static_cast<size_t>(width_) * height_;
        sums_ = static_cast<uint32_t*>(KSCAlloc(n > 0 ? n : 1, sizeof(uint32_t)));
        for (int y = 0; sums_ != nullptr && y < height_; ++y) {
            uint32_t row = 0;
            for (int x = 0; x < width_; ++x) {
                row += static_cast<uint32_t>(m->rows[y][x]);
                at(x, y) = row + (y > 0 ? at(x, y - 1) : 0);
            }
        }
    }
    ~Integral() { KSFree(sums_); }
    Integral(const Integral&) = delete;
    Integral& operator=(const Integral&) = delete;

    bool held() const { return sums_ != nullptr; }

    // Sum of rows y0..y1 and columns x0..x1, all inside with x0, y0 >= 1.
    int32_t box(int x0, int y0, int x1, int y1) const {
        return static_cast<int32_t>(at(x1, y1) - at(x0 - 1, y1) - at(x1, y0 - 1) +
                                    at(x0 - 1, y0 - 1));
    }

  private:
    uint32_t& at(int x, int y) const { return sums_[static_cast<size_t>(y) * width_ + x]; }

    int width_;
    int height_;
    uint32_t* sums_ = nullptr;
};

class Bits {
  public:
    explicit Bits(uint8_t* bytes) : bytes_(bytes) { std::memset(bytes, 0, QM_DESCRIPTOR_BYTES); }

    // One bit per pair a < b, in order of a then b: set when value b < value a.
    void compare(const int32_t* values, int n) {
        for (int a = 0; a < n; ++a) {
            for (int b = a + 1; b < n; ++b) {
                if (values[b] < values[a]) {
                    bytes_[next_ / 8] = static_cast<uint8_t>(bytes_[next_ / 8] | 1 << (next_ % 8));
                }
                ++next_;
            }
        }
    }

  private:
    uint8_t* bytes_;
    int next_ = 0;
};

void quarters(const Integral& s, int x, int y, int32_t out[4]) {
    out[0] = s.box(x - 4, y - 4, x, y);
    out[1] = s.box(x, y - 4, x + 4, y);
    out[2] = s.box(x - 4, y, x, y + 4);
    out[3] = s.box(x, y, x + 4, y + 4);
}

void grid(const Integral& s, int x, int y, int32_t out[9]) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int x0 = x - 4 + 3 * col;
            const int y0 = y - 4 + 3 * row;
            out[3 * row + col] = s.box(x0, y0, x0 + 2, y0 + 2);
        }
    }
}

}  // namespace

int qm_extract_desc(const g3_matrix16* image, const g3_matrix16* gx, const g3_matrix16* gy,
                    qm_features* set) {
    const Integral image_sums(image);
    const Integral gx_sums(gx);
    const Integral gy_sums(gy);
    if (!image_sums.held() || !gx_sums.held() || !gy_sums.held()) {
        return -1;
    }
    const Integral* channels[kChannels] = {&image_sums, &gx_sums, &gy_sums};
    for (int i = 0; i < set->count; ++i) {
        qm_point& p = set->points[i];
        Bits bits(p.descriptor);
        int32_t values[9];
        for (const Integral* channel : channels) {
            quarters(*channel, p.x, p.y, values);
            bits.compare(values, 4);
        }
        for (const Integral* channel : channels) {
            grid(*channel, p.x, p.y, values);
            bits.compare(values, 9);
        }
    }
    return set->count;
}
