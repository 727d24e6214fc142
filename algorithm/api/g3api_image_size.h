#ifndef ALGORITHM_API_G3API_IMAGE_SIZE_H
#define ALGORITHM_API_G3API_IMAGE_SIZE_H

#include <cstddef>
#include <cstdint>

// Caller image sizes the image checks take: some pixels, and not so many that a
// product of sides could overflow.
constexpr int64_t kG3MaxCheckPixels = 1 << 24;

inline bool g3_check_size_served(int width, int height) {
    return width > 0 && height > 0 && static_cast<int64_t>(width) * height <= kG3MaxCheckPixels;
}

inline size_t g3_pixels(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

#endif
