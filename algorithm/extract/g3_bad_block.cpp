/*
 * Removes keypoints that lie on blocks the classification rated bad. In mode 1 the block classes
 * are painted into a map of the raw image and each point is mapped back to a raw pixel; in mode 2
 * each block is projected forward into keypoint coordinates as a widened box. Both directions use
 * the same border and scale, so they must change together.
 */
#include "algorithm/extract/g3_bad_block.h"

#include <algorithm>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr int kBlock = 16;
constexpr int32_t kBad = 0;

// Columns and rows the border extension added at each side; none when it did
// not run.
struct Border {
    int columns;
    int rows;
};

Border borderOf(const g3_option* o) {
    // The tens hold the columns and the units the rows: 23 means 2 columns and 3 rows.
    return o->boundary_net > 0 ? Border{o->boundary_net / 10, o->boundary_net % 10} : Border{0, 0};
}

// One axis of a box: a raw block starting at `start`, shifted by the border
// and scaled by s/1024, widened by the margin m.
void boxSpan(int start, int border, int64_t s, int m, int32_t* low, int32_t* high) {
    // With start 16, border 2, scale 2048 and margin 3, from is 36864, low is 36 - 3 = 33 and high
    // is 66 + 3 = 69. The upper end uses the block's last pixel, start + 15.
    const int64_t from = (start + border) * s;
    *low = static_cast<int32_t>(from / 1024 - m);
    *high = static_cast<int32_t>((from + (kBlock - 1) * s) / 1024 + m);
}

bad_block_box* makeBoxes(const block_info* info, int width, const g3_option* o) {
    const int count = info->count;
    auto* boxes = static_cast<bad_block_box*>(KSCAlloc(count, sizeof(bad_block_box)));
    if (boxes == nullptr) {
        return nullptr;
    }
    const Border b = borderOf(o);
    const int64_t s = o->scale;
    for (int i = 0; i < count; ++i) {
        // Offsets are row-major pixel positions: 5000 in an image 160 wide is row 31, column 40.
        const int row = info->offsets[i] / width;
        const int column = info->offsets[i] % width;
        bad_block_box& box = boxes[i];
        box.block_class = info->classes[i];
        boxSpan(column, b.columns, s, o->patch_radius, &box.left, &box.right);
        boxSpan(row, b.rows, s, o->patch_radius, &box.top, &box.bottom);
    }
    return boxes;
}

bool inBadBox(const g3_feature_point& p, const bad_block_box* boxes, int count) {
    for (int i = 0; i < count; ++i) {
        const bad_block_box& b = boxes[i];
        if (b.block_class == kBad && b.left <= p.x && p.x <= b.right && b.top <= p.y &&
            p.y <= b.bottom) {
            return true;
        }
    }
    return false;
}

// The raw pixel a point came from; false outside the raw image.
bool onBadPixel(const g3_feature_point& p, const bad_blocks& blocks, const g3_option* o) {
    const Border b = borderOf(o);
    // Undoes the projection of boxSpan without its margin: at scale 2048 and border 2, x 36 gives
    // 18 - 2 = 16. Points on the added border fall outside the raw range and are not bad.
    const int64_t x0 = int64_t{p.x} * 1024 / o->scale - b.columns;
    const int64_t y0 = int64_t{p.y} * 1024 / o->scale - b.rows;
    return x0 >= 0 && x0 < blocks.raw_width && y0 >= 0 && y0 < blocks.raw_height &&
           blocks.mask[y0][x0] == kBad;
}

}  // namespace

unsigned char** set_mlqty_map(const block_info* info, int width, int height) {
    unsigned char** map = G3CAllocByteImage(width, height);
    if (map == nullptr || width < 1) {  // an empty map holds no block
        return map;
    }
    for (int i = 0; i < info->count; ++i) {
        const int row = info->offsets[i] / width;
        const int column = info->offsets[i] % width;
        // Clipping at the right edge keeps a block from running into the next row: column 90 of
        // 100 leaves 10 columns.
        const int columns = std::min(kBlock, width - column);
        const int last = std::min(row + kBlock, height);
        for (int y = row; y < last; ++y) {
            std::memset(map[y] + column, info->classes[i], static_cast<size_t>(columns));
        }
    }
    return map;
}

void count_bad_block(const block_info* info, int width, int height, unsigned char*** mask,
                     bad_block_box** boxes, const g3_option* option) {
    if (width < 1 || height < 1) {
        return;
    }
    if (option->bad_block_mode == 1) {
        *mask = set_mlqty_map(info, width, height);
    } else if (option->bad_block_mode == 2) {
        *boxes = makeBoxes(info, width, option);
    }
}

void revoke_bad_block_points(g3_features* set, const bad_blocks& blocks, const g3_option* option) {
    const int mode = option->bad_block_mode;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        // The scale test guards the division in onBadPixel. A map or box list that could not be
        // allocated leaves all points in place.
        const bool bad =
            (mode == 1 && blocks.mask != nullptr && option->scale > 0 &&
             onBadPixel(p, blocks, option)) ||
            (mode == 2 && blocks.boxes != nullptr && inBadBox(p, blocks.boxes, blocks.box_count));
        if (bad) {
            p.angle = -1;
        }
    }
    // Points are only marked in the loop and removed together afterwards, so the indexes stay
    // valid while it runs.
    g3_remove_revoked_feature(set);
}
