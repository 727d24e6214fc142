#include <cstddef>
#include <cstring>

#include "algorithm/match/g3_swipe.h"

// The swipe map: a byte per cell of the swept area, 255 once covered. A block
// may reach past the map's right edge (its width is rounded up), so every
// rectangle is clipped to the map.

namespace {

constexpr unsigned char kCovered = 255;

int clampTo(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

}  // namespace

int map_area(unsigned char* map, int width, int height, int x0, int y0, int x1, int y1) {
    if (map == nullptr || width <= 0 || height <= 0) {
        return 0;
    }
    x0 = clampTo(x0, 0, width);
    x1 = clampTo(x1, 0, width);
    y0 = clampTo(y0, 0, height);
    y1 = clampTo(y1, 0, height);
    for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::memset(map + static_cast<ptrdiff_t>(y) * width + x0, kCovered,
                    static_cast<size_t>(x1 - x0));
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int covered = 0;
    for (size_t i = 0; i < cells; ++i) {
        covered += map[i] != 0 ? 1 : 0;
    }
    return covered;
}

int g3_swipe_enroll_area_v1(unsigned char* map, int width, int height, int w, int h, int* x,
                            int* y) {
    *y = clampTo(*y, 0, height - h);
    if (*y < 0) {
        *y = 0;
    }
    return map_area(map, width, height, *x, *y, *x + w, *y + h);
}

// Centred placement: the offsets are kept within the room around the centre.
int g3_swipe_enroll_area_v2(unsigned char* map, int width, int height, int w, int h, int* x,
                            int* y) {
    const int room_x = (width - w) / 2;
    const int room_y = (height - h) / 2;
    *x = clampTo(*x, -room_x, room_x);
    *y = clampTo(*y, -room_y, room_y);
    const int x0 = room_x + *x;
    const int y0 = room_y + *y;
    return map_area(map, width, height, x0, y0, x0 + w, y0 + h);
}

int g3_swipe_enroll_area_fill(unsigned char* map, int width, int height, int w, int h, int* x,
                              int* y_out) {
    *y_out = height - h;
    return map_area(map, width, height, *x, 0, *x + w, height);
}
