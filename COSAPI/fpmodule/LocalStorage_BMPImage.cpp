/*
 * Crops, transposes and resizes 8-bit grey images held in buffers of the caller. The three
 * operations share no state, and each checks its arguments before it writes to the target. Buffer
 * sizes are not passed in, so the target must already have room for the full output. The resize
 * makes two passes through a scratch image, and both use the same fixed-point averaging helper.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "COSAPI/fpmodule/LocalStorage_BMP.h"

namespace {

constexpr uint64_t kSteps = 1024;  // fixed-point steps per source pixel
constexpr unsigned kMaxSpan = 4;   // source pixels weighted per output pixel

// One output pixel of a span that starts at `start` (in steps) and is `step` long;
// `at(k)` is the k-th source pixel from the span's first one.
template <typename Pixel>
unsigned char averageSpan(uint64_t start, uint64_t step, Pixel at) {
    uint64_t rest = step;
    // The first pixel counts only from the start onwards. Reducing 300 to 200 gives a step of
    // 1,536; output pixel 1 starts at 1,536, so it takes 512 of source pixel 1 and 1,024 of pixel
    // 2.
    uint64_t weight = std::min(step, kSteps - start % kSteps);
    // Half the divisor up front makes the final division round to nearest instead of down.
    uint64_t sum = step / 2;
    for (unsigned k = 0; k < kMaxSpan && rest > 0; ++k) {
        sum += weight * at(k);
        rest -= weight;
        weight = std::min(rest, kSteps);
    }
    return static_cast<unsigned char>(sum / step);
}

}  // namespace

COSAPI_RET LocalStorage_BMP::crop_image(const unsigned char* source, unsigned char* target,
                                        unsigned long sourceWidth, unsigned long sourceHeight,
                                        unsigned long cropWidth, unsigned long cropHeight) {
    if (source == nullptr || target == nullptr || cropHeight > sourceHeight ||
        cropWidth > sourceWidth) {
        return cosret::ARGUMENTBAD;
    }
    // An odd margin leaves its extra row at the bottom: 5 rows cropped to 2 skip 1 above and 2
    // below.
    const unsigned long top = (sourceHeight - cropHeight) / 2;
    const unsigned long left = (sourceWidth - cropWidth) / 2;
    for (unsigned long row = 0; row < cropHeight; ++row) {
        std::memcpy(target + row * cropWidth, source + (top + row) * sourceWidth + left, cropWidth);
    }
    return cosret::OK;
}

COSAPI_RET LocalStorage_BMP::rotateBmp(unsigned long width, unsigned long height,
                                       const unsigned char* source, unsigned char* target) {
    if (source == nullptr || target == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (unsigned long row = 0; row < height; ++row) {
        for (unsigned long column = 0; column < width; ++column) {
            // With width 3 and height 2, source[1] lands at target[2]. The buffers must be
            // distinct, as a write could otherwise hit a pixel not read yet.
            target[column * height + row] = source[row * width + column];
        }
    }
    return cosret::OK;
}

// A step below one fixed-point unit (an enlargement beyond 1,024 times) or a zero
// size has no span to average: refused rather than divided by.
COSAPI_RET LocalStorage_BMP::resaleBmp(unsigned long width, unsigned long height,
                                       const unsigned char* source, unsigned long targetWidth,
                                       unsigned long targetHeight, unsigned char* target) {
    if (source == nullptr || target == nullptr || targetWidth == 0 || targetHeight == 0) {
        return cosret::ARGUMENTBAD;
    }
    // Rounding down keeps the last span inside the source: 100 rows to 30 give a step of 3,413,
    // and 30 steps end at 102,390 of 102,400.
    const uint64_t rowStep = height * kSteps / targetHeight;
    const uint64_t columnStep = width * kSteps / targetWidth;
    if (rowStep == 0 || columnStep == 0) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<unsigned char> scratch(width * targetHeight);
    for (unsigned long i = 0; i < targetHeight; ++i) {
        const uint64_t start = i * rowStep;
        const unsigned char* first = source + start / kSteps * width;
        for (unsigned long column = 0; column < width; ++column) {
            scratch[i * width + column] =
                averageSpan(start, rowStep, [&](unsigned k) { return first[k * width + column]; });
        }
    }
    for (unsigned long i = 0; i < targetHeight; ++i) {
        const unsigned char* row = scratch.data() + i * width;
        for (unsigned long j = 0; j < targetWidth; ++j) {
            const uint64_t start = j * columnStep;
            target[i * targetWidth + j] =
                averageSpan(start, columnStep, [&](unsigned k) { return row[start / kSteps + k]; });
        }
    }
    return cosret::OK;
}
