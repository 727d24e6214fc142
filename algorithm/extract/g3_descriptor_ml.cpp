#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/g3_angle_tables.h"

namespace {

constexpr int kMaxPatch = 18;

struct Source {
    const unsigned char* const* rows;
    int width;
    int height;
};

bool inside(const Source& s, int32_t X, int32_t Y) {
    return X >= 0 && Y >= 0 && (X >> 16) < s.width && (Y >> 16) < s.height;
}

// Bilinear grey level at (X, Y) in 1/65536 pixel, truncated; the neighbours
// beyond the last row or column are the edge pixels.
unsigned char bilinearByte(const Source& s, int32_t X, int32_t Y) {
    const int c = X >> 16;
    const int r = Y >> 16;
    const int c1 = std::min(c + 1, s.width - 1);
    const int r1 = std::min(r + 1, s.height - 1);
    const int32_t fx = X & 0xFFFF;
    const int32_t fy = Y & 0xFFFF;
    const unsigned char* top = s.rows[r];
    const unsigned char* bottom = s.rows[r1];
    const int32_t t = (top[c] * (65536 - fx) + top[c1] * fx) >> 16;
    const int32_t b = (bottom[c] * (65536 - fx) + bottom[c1] * fx) >> 16;
    return static_cast<unsigned char>(((65536 - fy) * t + fy * b) >> 16);
}

// Fills the side x side patch whose rows step along (c, n) and whose columns step
// along (-n, c) from the corner half a side before the centre. With `checked`,
// samples outside the source stay as they are and are not counted.
int samplePatch(const Source& s, int32_t x16, int32_t y16, int32_t c, int32_t n, int side,
                unsigned char* out, bool checked) {
    const int32_t half = side / 2;
    int32_t rowX = x16 - half * (c - n);
    int32_t rowY = y16 - half * (c + n);
    int counted = 0;
    for (int i = 0; i < side; ++i, rowX -= n, rowY += c) {
        int32_t X = rowX;
        int32_t Y = rowY;
        for (int j = 0; j < side; ++j, X += c, Y += n) {
            if (checked && !inside(s, X, Y)) {
                continue;
            }
            out[i * side + j] = bilinearByte(s, X, Y);
            ++counted;
        }
    }
    return counted;
}

bool nearEdge(const g3_feature_point* point, int width, int height, int margin) {
    return point->x < margin || point->y < margin || point->x >= width - margin ||
           point->y >= height - margin;
}

}  // namespace

// A point the network cannot describe (no adapter, no image, a patch larger than
// the network's, or one that lies too far outside the image) is revoked.
void get_feature_data_ML(g3_feature_point* point, const descriptor_context* context, int32_t x16,
                         int32_t y16, const g3_option* option) {
    const int side = 2 * option->patch_radius;
    if (option->descriptor_adapter == nullptr || context->image == nullptr || side < 1 ||
        side > kMaxPatch) {
        point->angle = -1;
        return;
    }
    const int theta = ((point->angle % 360) + 360) % 360;
    const Source s{context->image, context->width, context->height};
    unsigned char patch[kMaxPatch * kMaxPatch] = {};
    const bool checked = nearEdge(point, s.width, s.height, side - side / 8);
    const int counted =
        samplePatch(s, x16, y16, COS_2E16[theta], SIN_2E16[theta], side, patch, checked);
    if (counted <= side * side - 12) {
        point->angle = -1;
        return;
    }
    std::memset(point->descriptor, 0, sizeof point->descriptor);
    option->descriptor_adapter(patch, side, option->descriptor_net_table, point->descriptor,
                               context->workspace);
}

int rotate_crop_img_region_u8(const unsigned char* const* rows, int width, int height,
                              rotate_crop* crop) {
    crop->patch = G3CAllocByteImage(crop->side, crop->side);
    if (crop->patch == nullptr) {
        return -2;
    }
    if (crop->side > 0) {
        samplePatch(Source{rows, width, height}, crop->center_x, crop->center_y, crop->cos16,
                    crop->sin16, crop->side, crop->patch[0], true);
    }
    return 0;
}
