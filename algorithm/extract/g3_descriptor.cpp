#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/extract/g3_round.h"
#include "algorithm/platform/g3_angle_tables.h"

namespace {

constexpr int kMaxChannels = 3;
constexpr int kMinSamples = 12;  // a cell needs more than 11 valid samples

// The frame of one point: its position and its orientation's cosine and sine.
struct Frame {
    int32_t x16;
    int32_t y16;
    int32_t c;
    int32_t n;
};

struct CellSums {
    int64_t intensity = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    int64_t energy = 0;
    int count = 0;
};

bool sampleAt(const descriptor_context* context, int32_t X, int32_t Y, bool bilinear,
              int32_t out[3]) {
    if (bilinear) {
        return bilinear_3int_value(out, context->matrices, context->width, context->height, X, Y) !=
               0;
    }
    return acquire_values_in_matrix(out, context->matrices, (X + 32768) >> 16, (Y + 32768) >> 16) !=
           0;
}

// The samples of the cell whose frame corner is (u0, v0) in 1/1024 pixel, q wide.
CellSums sumCell(const descriptor_context* context, const Frame& f, int32_t u0, int32_t v0,
                 int32_t q, bool bilinear) {
    const int32_t mu = static_cast<int32_t>(g3_div_round(u0, 1024));
    const int32_t mv = static_cast<int32_t>(g3_div_round(v0, 1024));
    const int steps = q > 0 ? (q + 1023) / 1024 : 0;
    CellSums s;
    for (int a = 0; a < steps; ++a) {
        const int32_t u = mu + a;
        for (int b = 0; b < steps; ++b) {
            const int32_t v = mv + b;
            int32_t value[3];
            if (!sampleAt(context, f.x16 + u * f.c - v * f.n, f.y16 + u * f.n + v * f.c, bilinear,
                          value)) {
                continue;
            }
            s.intensity += value[0];
            s.dx += value[1];
            s.dy += value[2];
            s.energy += int64_t{value[1]} * value[1] + int64_t{value[2]} * value[2];
            ++s.count;
        }
    }
    return s;
}

// Channel 0 the mean intensity; with two channels the mean gradient energy; with
// three the mean gradient turned into the point's frame.
void cellValues(const CellSums& s, const Frame& f, int channels, int64_t out[kMaxChannels]) {
    out[0] = s.intensity / s.count;
    if (channels == 2) {
        out[1] = s.energy / s.count;
    } else if (channels == 3) {
        const int64_t gx = g3_div_round(s.dx, 16);
        const int64_t gy = g3_div_round(s.dy, 16);
        out[1] = g3_div_round(f.c * gx + f.n * gy, 4096) / s.count;
        out[2] = g3_div_round(f.c * gy - f.n * gx, 4096) / s.count;
    }
}

// One bit per ordered pair of cells and channel: set when the later cell is
// below the earlier.
int appendBits(const int64_t values[][kMaxChannels], int cells, int channels, uint8_t* bytes,
               int bit) {
    for (int ch = 0; ch < channels; ++ch) {
        for (int p = 0; p + 1 < cells; ++p) {
            for (int r = p + 1; r < cells; ++r, ++bit) {
                if (values[r][ch] < values[p][ch]) {
                    bytes[bit >> 3] |= static_cast<uint8_t>(1 << (bit & 7));
                }
            }
        }
    }
    return bit;
}

// The L x L cells of one level; false when a cell has too few samples.
bool describeLevel(const descriptor_context* context, const Frame& f, int level, int radius,
                   int channels, bool bilinear, uint8_t* bytes, int* bit) {
    const int32_t q = (2048 * radius + 1024) / level;
    const int32_t corner = -1024 * radius - 512;
    int64_t values[16][kMaxChannels] = {};
    for (int j = 0; j < level; ++j) {
        for (int k = 0; k < level; ++k) {
            const CellSums s = sumCell(context, f, corner + j * q, corner + k * q, q, bilinear);
            if (s.count < kMinSamples) {
                return false;
            }
            cellValues(s, f, channels, values[j * level + k]);
        }
    }
    *bit = appendBits(values, level * level, channels, bytes, *bit);
    return true;
}

}  // namespace

// Three levels of 2 x 2, 3 x 3 and 4 x 4 cells over the square of 2 R + 1 pixels
// around the point, its first axis along the point's angle.
void get_feature_data(g3_feature_point* point, const descriptor_context* context, int32_t x16,
                      int32_t y16, const g3_option* option) {
    std::memset(point->descriptor, 0, sizeof point->descriptor);
    const int theta = ((point->angle % 360) + 360) % 360;
    const Frame f{x16, y16, COS_2E16[theta], SIN_2E16[theta]};
    const int channels = std::min(std::max(option->descriptor_type, 1), kMaxChannels);
    const bool bilinear = option->legacy_switch_b == 1;
    int bit = 0;
    for (int level = 2; level <= 4; ++level) {
        if (!describeLevel(context, f, level, option->patch_radius, channels, bilinear,
                           point->descriptor, &bit)) {
            point->angle = -1;
            return;
        }
    }
}
