#include <cstdint>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

// Integer source index and Q10 fraction of one destination row or column. The
// position is Q20 and sits half a step before the source pixel; it is held in 64
// bits so that no size can wrap it. A negative position counts as no fraction and,
// when shrinking by two or more would put it before the first pixel, as index 0.
struct Tap {
    int index;
    int fraction;
};

Tap tapOf(int i, int step, int last) {
    const int64_t pos = (static_cast<int64_t>(i) * 1024 - 512) * step;
    Tap t{static_cast<int>(pos / (1 << 20)), static_cast<int>((pos / 1024) % 1024)};
    if (t.index < 0) {
        t.index = 0;
        t.fraction = 0;
    }
    if (t.index >= last) {
        t.index = last;
        t.fraction = 0;
    }
    return t;
}

int sampleRow(const unsigned char* s, Tap x) {
    if (x.fraction <= 0) {
        return s[x.index];
    }
    return (1024 - x.fraction) * s[x.index] + x.fraction * s[x.index + 1];
}

unsigned char pixelAt(const unsigned char* s, const unsigned char* t, Tap x, Tap y) {
    const bool across = x.fraction > 0;
    if (y.fraction <= 0) {
        return static_cast<unsigned char>(across ? (sampleRow(s, x) + 512) >> 10 : s[x.index]);
    }
    const int upper = across ? sampleRow(s, x) : 1024 * s[x.index];
    const int lower = across ? sampleRow(t, x) : 1024 * t[x.index];
    return static_cast<unsigned char>(
        (upper * (1024 - y.fraction) + lower * y.fraction + (1 << 19)) >> 20);
}

}  // namespace

unsigned char** resample_image(const unsigned char* src, int width, int height, int newWidth,
                               int newHeight) {
    if (src == nullptr || width < 1 || height < 1 || newWidth < 1 || newHeight < 1) {
        return nullptr;
    }
    const int stepX = static_cast<int>(static_cast<int64_t>(width) * 1024 / newWidth);
    const int stepY = static_cast<int>(static_cast<int64_t>(height) * 1024 / newHeight);
    unsigned char** dst = G3AllocByteImage(newWidth, newHeight);
    if (dst == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < newHeight; ++i) {
        const Tap y = tapOf(i, stepY, height - 1);
        const unsigned char* s = src + static_cast<int64_t>(y.index) * width;
        const unsigned char* t = y.fraction > 0 ? s + width : s;
        unsigned char* out = dst[i];
        for (int j = 0; j < newWidth; ++j) {
            out[j] = pixelAt(s, t, tapOf(j, stepX, width - 1), y);
        }
    }
    return dst;
}

}  // namespace img_util
