#ifndef TESTS_UNIT_ALGORITHM_ID_DETECT_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_ID_DETECT_TEST_UTIL_H

#include <cstddef>
#include <vector>

// Diagonal two-level stripes, 8 pixels a period along rows and along columns: a
// plain width x height image with ridges across every row and column.
inline std::vector<unsigned char> diagonalStripes(int width, int height, int low, int high) {
    std::vector<unsigned char> image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(((x + y) / 4) % 2 ? high : low);
        }
    }
    return image;
}

#endif
