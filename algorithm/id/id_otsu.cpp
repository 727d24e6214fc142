/*
 * Splits grey levels into a dark and a bright class by Otsu's method. otsu_threshold works on a
 * ready histogram and picks the level with the largest between-class variance; the image functions
 * hand their pixels to img_util instead and differ in the skipBright flag they pass.
 */
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/img_util.h"

namespace idsys {

// Single precision throughout, as the stored thresholds were made; the level sums
// are 32-bit and read as unsigned.
int otsu_threshold(const int32_t* hist, int total) {
    if (hist == nullptr) {
        return 0;
    }
    uint32_t all = 0;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<uint32_t>(i) * static_cast<uint32_t>(hist[i]);
    }
    float w0 = static_cast<float>(hist[0]);
    uint32_t below = 0;
    float best = 0.0F;
    int result = 0;
    for (int j = 1; j < 255; ++j) {
        w0 += static_cast<float>(hist[j]);
        const float w1 = static_cast<float>(total) - w0;
        // An empty class has no mean, and its weight would be a zero divisor. A histogram with a
        // single used level therefore ends with result 0.
        if (w0 == 0.0F || w1 == 0.0F) {
            continue;
        }
        below += static_cast<uint32_t>(j) * static_cast<uint32_t>(hist[j]);
        const float m0 = static_cast<float>(below) / w0;
        const float m1 = static_cast<float>(all - below) / w1;
        const float d = m0 - m1;
        const float v = d * ((w1 * w0) * d);
        // Ties move the result up: with equal counts at levels 10 and 20 only, levels 10 to 19
        // score the same and 19 is returned.
        if (v >= best) {
            best = v;
            result = j;
        }
    }
    return result;
}

unsigned char IPotsu_info_all(const unsigned char* img, int width, int height,
                              unsigned char* brightMean, unsigned char* darkMean, int skipBright) {
    // An unusable image splits like an empty one: threshold and means 0.
    const int count = img != nullptr && detail::imageUsable(width, height) ? width * height : 0;
    return img_util::otsu_info_all(img, count, brightMean, darkMean, skipBright);
}

unsigned char IPotsu_info(const unsigned char* img, int width, int height,
                          unsigned char* brightMean, unsigned char* darkMean) {
    return IPotsu_info_all(img, width, height, brightMean, darkMean, 0);
}

unsigned char IPotsu_info_w(const unsigned char* img, int width, int height,
                            unsigned char* brightMean, unsigned char* darkMean) {
    return IPotsu_info_all(img, width, height, brightMean, darkMean, 1);
}

int IPotsu_gap_w(const unsigned char* img, int width, int height) {
    unsigned char bright = 0;
    unsigned char dark = 0;
    IPotsu_info_w(img, width, height, &bright, &dark);
    // The low eight bits are kept, so a bright mean below the dark one would wrap: 10 - 20 gives
    // 246.
    return (bright - dark) & 0xFF;
}

}  // namespace idsys
