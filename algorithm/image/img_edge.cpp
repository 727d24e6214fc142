#include <cstdint>
#include <cstdlib>

#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

// |gx| + |gy| of a 3 x 3 derivative whose smoothing weights are side, centre, side,
// for the inner pixels of one row from the rows above (u), at (m) and below (d).
void edgeRow(const unsigned char* u, const unsigned char* m, const unsigned char* d, int16_t* out,
             int width, int side, int centre) {
    for (int x = 1; x < width - 1; ++x) {
        const int gx = side * (u[x + 1] + d[x + 1]) + centre * m[x + 1] -
                       side * (u[x - 1] + d[x - 1]) - centre * m[x - 1];
        const int gy = side * (d[x - 1] + d[x + 1]) + centre * d[x] - side * (u[x - 1] + u[x + 1]) -
                       centre * u[x];
        out[x] = static_cast<int16_t>(std::abs(gx) + std::abs(gy));
    }
}

template <typename Row>
void edgeImage(Row row, int width, int height, int16_t* const* dst, int side, int centre) {
    if (width < 3 || height < 3) {
        return;
    }
    for (int y = 1; y < height - 1; ++y) {
        edgeRow(row(y - 1), row(y), row(y + 1), dst[y], width, side, centre);
    }
}

}  // namespace

void sobel_edge_detection(const unsigned char* const* img, int width, int height,
                          int16_t* const* dst) {
    edgeImage([img](int y) { return img[y]; }, width, height, dst, 1, 2);
}

void scharr_edge_detection(const unsigned char* const* img, int width, int height,
                           int16_t* const* dst) {
    edgeImage([img](int y) { return img[y]; }, width, height, dst, 3, 10);
}

void scharr_edge_detection_1d(const unsigned char* buffer, int width, int height,
                              int16_t* const* dst) {
    edgeImage([buffer, width](int y) { return buffer + static_cast<size_t>(y) * width; }, width,
              height, dst, 3, 10);
}

}  // namespace img_util
