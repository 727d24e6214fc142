/*
 * Evens out the brightness of an 8-bit image by subtracting a smoothed copy and normalizing the
 * difference. IPbackground_subtract leaves its input alone and returns a new 32-bit plane that the
 * caller must free. phase_1_process_c stretches the image first, passes the stretched bytes
 * through that subtraction and writes the result back in place.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int kPhaseRadius = 2;

}  // namespace

int32_t* IPbackground_subtract(const unsigned char* src, int height, int width, int radius,
                               int passes) {
    if (src == nullptr || !detail::imageUsable(width, height)) {
        return nullptr;
    }
    const int count = width * height;
    unsigned char** smooth = IDAllocByteImage(width, height);
    auto* plane = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(count), sizeof(int32_t)));
    if (smooth == nullptr || plane == nullptr) {
        IDFreeImage(smooth, height);
        KSFree(plane);
        return nullptr;
    }
    // Smoothing works in place, so it runs on a copy and src keeps the values needed for the
    // subtraction. The copy treats the image rows as one contiguous block starting at smooth[0].
    std::memcpy(smooth[0], src, static_cast<size_t>(count));
    for (int pass = 0; pass < passes; ++pass) {
        IDSmoothImage(width, height, smooth, radius);
    }
    const unsigned char* background = smooth[0];
    int low = 255;
    int high = 0;
    for (int i = 0; i < count; ++i) {
        // A pixel of 100 over a background of 120 gives -20, which is why the plane holds signed
        // integers. The differences lie between -255 and 255.
        plane[i] = src[i] - background[i];
        low = std::min(low, plane[i]);
        high = std::max(high, plane[i]);
    }
    IPnormalize_to(plane, count, high, low);
    IDFreeImage(smooth, height);
    return plane;
}

void phase_1_process_c(unsigned char* data, int height, int width, int passes) {
    if (data == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    const int count = width * height;
    unsigned char lo = 0;
    unsigned char hi = 255;
    IPcount_max_min8(data, count, &hi, &lo, 0);
    int32_t* stretched = IPconvert_to(data, count, hi, lo);
    auto* work = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(count)));
    int32_t* plane = nullptr;
    // The stretched bytes go to a separate buffer, so data is still untouched if the subtraction
    // fails.
    if (stretched != nullptr && work != nullptr) {
        IPreverse_to(work, stretched, count);
        plane = IPbackground_subtract(work, height, width, kPhaseRadius, passes);
    }
    // Without the plane the data stay as they were.
    IPreverse_to(data, plane, count);
    KSFree(plane);
    KSFree(work);
    KSFree(stretched);
}

}  // namespace idsys
