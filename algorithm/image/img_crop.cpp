/*
 * Cuts windows out of byte images and mirrors images. The two allocating cuts differ in ownership:
 * the centred crop consumes its input and may return null, while the margin clip hands the input
 * back whenever it cannot make the copy. The flat-buffer crop works in place, and flipping writes
 * to another image or over its own source.
 */
#include <algorithm>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

// Copies a newWidth x newHeight window whose upper-left corner is (left, top).
unsigned char** copyWindow(const unsigned char* const* img, int left, int top, int newWidth,
                           int newHeight) {
    unsigned char** out = G3AllocByteImage(newWidth, newHeight);
    if (out == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < newHeight; ++i) {
        std::memcpy(out[i], img[top + i] + left, static_cast<size_t>(newWidth));
    }
    return out;
}

// A window of at least one pixel inside the source; anything else would read
// outside it.
bool fits(int width, int height, int newWidth, int newHeight) {
    return newWidth >= 1 && newHeight >= 1 && newWidth <= width && newHeight <= height;
}

}  // namespace

unsigned char** crop_image(unsigned char** img, int width, int height, int newWidth,
                           int newHeight) {
    unsigned char** out = nullptr;
    if (img != nullptr && fits(width, height, newWidth, newHeight)) {
        // An odd surplus leaves the extra pixel on the right or bottom: going from 11 to 4 drops 3
        // on the left and 4 on the right.
        out =
            copyWindow(img, (width - newWidth) / 2, (height - newHeight) / 2, newWidth, newHeight);
    }
    // Released even when no window was cut, so the caller may not use the input again.
    G3FreeImage(img);
    return out;
}

unsigned char** clip_image(unsigned char** img, int width, int height, int left, int top, int right,
                           int bottom) {
    const int newWidth = width - left - right;
    const int newHeight = height - top - bottom;
    // Checking the size alone is not enough: margins of -2 and 2 keep the width but start outside
    // the image.
    if (img == nullptr || std::min({left, top, right, bottom}) < 0 ||
        !fits(width, height, newWidth, newHeight)) {
        return img;
    }
    unsigned char** out = copyWindow(img, left, top, newWidth, newHeight);
    if (out == nullptr) {
        return img;
    }
    G3FreeImage(img);
    return out;
}

void crop_central_image8_g3(unsigned char* buffer, int stride, int height, int newWidth,
                            int newHeight) {
    if (buffer == nullptr || !fits(stride, height, newWidth, newHeight)) {
        return;
    }
    const int top = (height - newHeight) / 2;
    const int left = (stride - newWidth) / 2;
    // The result is packed with rows newWidth apart. Going from the first row down makes this work
    // in place, since no row is written past the place it is read from; memmove allows for the
    // overlap.
    for (int i = 0; i < newHeight; ++i) {
        std::memmove(buffer + static_cast<size_t>(i) * newWidth,
                     buffer + static_cast<size_t>(top + i) * stride + left,
                     static_cast<size_t>(newWidth));
    }
}

void FlipImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
               int mode) {
    const int n = detail::pixelCount(width, height);
    if (n == 0 || mode < 1 || mode > 3) {
        return;
    }
    const bool inPlace = dst[0] == src[0];
    if (mode == 3) {
        if (inPlace) {
            // Reversing all pixels as one run turns the image by 180 degrees, which needs
            // contiguous rows.
            std::reverse(dst[0], dst[0] + n);
        } else {
            std::reverse_copy(src[0], src[0] + n, dst[0]);
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        if (mode == 1) {
            if (inPlace) {
                std::reverse(dst[y], dst[y] + width);
            } else {
                std::reverse_copy(src[y], src[y] + width, dst[y]);
            }
        } else if (!inPlace) {
            std::memcpy(dst[height - 1 - y], src[y], static_cast<size_t>(width));
        } else if (y < height - 1 - y) {
            // Stops before the middle, or later swaps would undo the earlier ones: height 5 swaps
            // 0 with 4 and 1 with 3.
            std::swap_ranges(dst[y], dst[y] + width, dst[height - 1 - y]);
        }
    }
}

}  // namespace img_util
