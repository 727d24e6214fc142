#include <algorithm>
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr int kPatch = 6;
constexpr int kPatchPixels = kPatch * kPatch;
constexpr int kFlat = 14;          // a patch of this variance or less has no texture
constexpr int kLeastTexture = 20;  // the texture bar never falls below this
constexpr int kBrightFactor = 27;  // a 36-pixel sum over 27 means is three quarters bright

struct PatchStats {
    int variance;
    int sum;
};

PatchStats patchAt(const unsigned char* pixels, int width, int left, int top) {
    unsigned char patch[kPatchPixels];
    IDput_data_into_array(pixels, width, left, top, patch, kPatch);
    return {IDcount_stddev(patch, kPatchPixels), IDcont_block_intensity(patch, kPatchPixels)};
}

// The blocks on the 6-pixel grid; one ending on the last row or column is left
// out, as the grid always has been.
template <typename Visit>
void forEachBlock(const unsigned char* pixels, int width, int height, Visit visit) {
    for (int top = 0; top < height - kPatch; top += kPatch) {
        for (int left = 0; left < width - kPatch; left += kPatch) {
            visit(patchAt(pixels, width, left, top));
        }
    }
}

// The bars the pixels' patches are held against.
struct CoverageBars {
    int texture;        // variance above which a patch has ridges
    int64_t intensity;  // sum that the mode compares with
    int64_t bright;     // sum up to which a flat patch still counts, with bright set
};

CoverageBars barsOf(const unsigned char* pixels, int width, int height, int scale) {
    int vmax = 0;
    forEachBlock(pixels, width, height,
                 [&vmax](PatchStats s) { vmax = std::max(vmax, s.variance); });
    const int texture = std::max(kLeastTexture, (15 * vmax) >> 7);
    int64_t ridgedSum = 0;
    int64_t ridged = 0;
    forEachBlock(pixels, width, height, [&](PatchStats s) {
        if (s.variance > texture) {
            ridgedSum += s.sum;
            ++ridged;
        }
    });
    const int64_t level = ridged == 0 ? 0 : ridgedSum / ridged * 9 / 8;
    const int64_t n = static_cast<int64_t>(width) * height;
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i) {
        total += pixels[i];
    }
    return {texture, scale * level / 128, total / n * kBrightFactor};
}

bool covered(PatchStats s, const CoverageBars& bars, int mode, int bright) {
    const bool intense =
        (mode == 0 && s.sum < bars.intensity) || (mode == 1 && s.sum > bars.intensity);
    const bool notFlat = s.variance > kFlat || (bright != 0 && s.sum <= bars.bright);
    return (s.variance > bars.texture || intense) && notFlat;
}

}  // namespace

int IDcount_percentage_bsd_opt2(const unsigned char* const* img, int width, int height,
                                unsigned char* const* mask, int mode, int scale, int bright) {
    if (img == nullptr || !detail::imageUsable(width, height) || width < kPatch ||
        height < kPatch) {
        return 0;
    }
    const unsigned char* pixels = img[0];
    const CoverageBars bars = barsOf(pixels, width, height, scale);
    int64_t count = 0;
    for (int y = 0; y < height; ++y) {
        const int top = std::min(std::max(y - 2, 0), height - kPatch);
        for (int x = 0; x < width; ++x) {
            const int left = std::min(std::max(x - 2, 0), width - kPatch);
            const bool in = covered(patchAt(pixels, width, left, top), bars, mode, bright);
            count += in ? 1 : 0;
            if (mask != nullptr) {
                mask[y][x] = in ? 0 : 255;
            }
        }
    }
    return static_cast<int>(count * 128 / (static_cast<int64_t>(width) * height));
}

int IDcount_percentage_bsd_opt(const unsigned char* const* img, int width, int height,
                               unsigned char* const* mask, int mode, int scale) {
    return IDcount_percentage_bsd_opt2(img, width, height, mask, mode, scale, 0);
}

}  // namespace idsys
