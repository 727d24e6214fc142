/*
 * Stretches the contrast of an 8-bit image between two percentile levels taken from its histogram.
 * The bytes are widened into a plane of 32-bit values, scaled to 0..65,535 between the two levels,
 * then brought back to bytes. IPmax_min_normalize8 runs these steps in that order, and each can
 * also be called alone. A plane from IPconvert_to belongs to its caller, who releases it with
 * KSFree.
 */
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int32_t kWhite = 0xFFFF;

struct Levels {
    int high;
    int low;
};

Levels percentileLevels(const unsigned char* img, int count, int percent) {
    // Wide counters: a level held by more than 65,535 pixels must not wrap.
    int64_t hist[256] = {};
    for (int i = 0; img != nullptr && i < count; ++i) {
        ++hist[img[i]];
    }
    // With 1,000 pixels and 5 per cent the cut is 50, so low is the level of the 51st darkest
    // pixel and high that of the 51st brightest.
    const int64_t cut = static_cast<int64_t>(percent) * count / 100;
    if (cut < 0) {
        return {0, 255};
    }
    // These crossed levels remain when no count passes the cut, as for an empty image;
    // IPnormalize_to then sees a negative span and returns.
    Levels levels{0, 255};
    int64_t running = 0;
    for (int level = 0; level < 256; ++level) {
        running += hist[level];
        if (running > cut) {
            levels.low = level;
            break;
        }
    }
    running = 0;
    for (int level = 255; level >= 0; --level) {
        running += hist[level];
        if (running > cut) {
            levels.high = level;
            break;
        }
    }
    return levels;
}

}  // namespace

void IPcount_max_min8(const unsigned char* img, int count, unsigned char* maxOut,
                      unsigned char* minOut, int percent) {
    const Levels levels = percentileLevels(img, count, percent);
    if (maxOut != nullptr) {
        *maxOut = static_cast<unsigned char>(levels.high);
    }
    if (minOut != nullptr) {
        *minOut = static_cast<unsigned char>(levels.low);
    }
}

void IPcast_to(int32_t* dst, const unsigned char* src, int count) {
    for (int i = 0; dst != nullptr && src != nullptr && i < count; ++i) {
        dst[i] = src[i];
    }
}

void IPnormalize_to(int32_t* plane, int count, int high, int low) {
    const int64_t span = static_cast<int64_t>(high) - low;
    if (plane == nullptr || span < 1 || count < 1) {
        return;
    }
    // The step is truncated, so high itself may land short of kWhite: levels 20 and 220 give 65535
    // / 200 = 327, and 220 becomes 65,400.
    const int64_t step = kWhite / span;
    for (int i = 0; i < count; ++i) {
        const int32_t v = plane[i];
        if (v < low) {
            plane[i] = 0;
        } else if (v > high) {
            plane[i] = kWhite;
        } else {
            plane[i] = static_cast<int32_t>((v - static_cast<int64_t>(low)) * step);
        }
    }
}

int32_t* IPconvert_to(const unsigned char* src, int count, int high, int low) {
    if (src == nullptr || count < 1) {
        return nullptr;
    }
    auto* plane = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(count), sizeof(int32_t)));
    if (plane != nullptr) {
        IPcast_to(plane, src, count);
        IPnormalize_to(plane, count, high, low);
    }
    return plane;
}

void IPreverse_to(unsigned char* dst, const int32_t* src, int count) {
    for (int i = 0; dst != nullptr && src != nullptr && i < count; ++i) {
        // Adding 0x8000 rounds to nearest: 65,535 gives 255 and 65,400 gives 254.
        dst[i] = static_cast<unsigned char>((static_cast<uint32_t>(src[i]) * 255U + 0x8000U) >> 16);
    }
}

void IPmax_min_normalize8(unsigned char* dst, const unsigned char* src, int width, int height,
                          int percent) {
    if (dst == nullptr || src == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    const int count = width * height;
    const Levels levels = percentileLevels(src, count, percent);
    // The plane is complete before dst is written, so dst may be src. If it is null, dst stays
    // untouched.
    int32_t* plane = IPconvert_to(src, count, levels.high, levels.low);
    IPreverse_to(dst, plane, count);
    KSFree(plane);
}

}  // namespace idsys
