/*
 * Smooths an image in place by replacing each pixel with the mean of the window around it, either
 * with radius 1 or with a radius chosen by the caller.
 */
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

void IDPuttyImage(int width, int height, unsigned char* const* img) {
    if (img == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    detail::byteWindowSums(
        width, height, 1, detail::copyRowOf(img, width),
        [img](int y, int x, int32_t sum, int32_t count) {
            // A full window's sum / 9 without a division.
            img[y][x] = static_cast<unsigned char>(
                count == 9 ? (sum >> 3) + (sum >> 10) - (sum >> 6) : sum / count);
        });
}

void IDSmoothImage(int width, int height, unsigned char* const* img, int radius) {
    if (img == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    detail::byteWindowSums(width, height, radius, detail::copyRowOf(img, width),
                           [img](int y, int x, int32_t sum, int32_t count) {
                               img[y][x] = static_cast<unsigned char>(sum / count);
                           });
}

}  // namespace idsys
