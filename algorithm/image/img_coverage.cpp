/*
 * Estimates how much of a grey image carries textured foreground and marks the background in a
 * mask. The coverage path sets an energy bar from the image variance, sorts 12 x 12 blocks by how
 * strongly their gradients share a direction, and takes the mean grey of the best class found. The
 * smoothed image is then split halfway between that grey and white. A separate routine marks
 * pixels that are both bright and flat. Whole-image loops run from the first row pointer, so rows
 * must lie back to back.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

constexpr int kBlock = 12;

// Structure-tensor sums of one block and its grey sum.
struct Tensor {
    int32_t sxx = 0;
    int32_t syy = 0;
    int32_t sxy = 0;
    int32_t grey = 0;
};

// Reads one pixel beyond the block on each side, so a block may not touch the image border. A
// gradient is at most 6 * 255 = 1530, and 144 squares of it add up to 337,089,600, which fits 32
// bits.
Tensor blockTensor(const unsigned char* const* img, int x0, int y0) {
    Tensor t;
    for (int y = y0; y < y0 + kBlock; ++y) {
        const unsigned char* u = img[y - 1];
        const unsigned char* m = img[y];
        const unsigned char* d = img[y + 1];
        for (int x = x0; x < x0 + kBlock; ++x) {
            const int gx =
                (u[x + 1] + 4 * m[x + 1] + d[x + 1]) - (u[x - 1] + 4 * m[x - 1] + d[x - 1]);
            const int gy = (d[x - 1] + 4 * d[x] + d[x + 1]) - (u[x - 1] + 4 * u[x] + u[x + 1]);
            t.sxx += gx * gx;
            t.syy += gy * gy;
            t.sxy += gx * gy;
            t.grey += m[x];
        }
    }
    return t;
}

uint32_t square32(uint32_t v) {
    return v * v;  // wraps modulo 2^32 by design of the class bars
}

// 0 flat, 1 weakly and 2 strongly oriented texture.
int blockClass(const Tensor& t, int energyBar) {
    const int32_t energy = t.sxx / 128 + t.syy / 128;
    const uint32_t u = square32(static_cast<uint32_t>(energy / 8)) / 65025u;
    // With u at 0 the comparisons below would hold for every v, so such blocks leave as flat here.
    if (u == 0 || energy <= energyBar) {
        return 0;
    }
    // Apart from rounding and wrapping, this compares sqrt((sxx - syy)^2 + 4 * sxy^2) / (sxx +
    // syy) with 160/255 and 80/255; the factors 25600 and 6400 are 160 and 80 squared.
    const uint32_t v = square32(static_cast<uint32_t>(std::abs(t.sxy) / 512)) +
                       square32(static_cast<uint32_t>(std::abs(t.sxx - t.syy) / 1024));
    if (v >= 25600u * u) {
        return 2;
    }
    return v >= 6400u * u ? 1 : 0;
}

struct ClassTally {
    int32_t blocks[3] = {};
    int32_t meanSum[3] = {};

    // Mean grey of the most textured class that has blocks; 0 with no block at all.
    int fingerGrey() const {
        for (int c = 2; c >= 0; --c) {
            if (blocks[c] > 0) {
                return meanSum[c] / blocks[c];
            }
        }
        return 0;
    }
    bool textured() const { return blocks[1] + blocks[2] > 0; }
};

ClassTally classifyBlocks(const unsigned char* const* img, int width, int height, int energyBar) {
    ClassTally tally;
    for (int y0 = 1; y0 < height - kBlock; y0 += kBlock) {
        // Leaves blockTensor its border: a width of 26 gives blocks at 1 and 13, a width of 25
        // only the one at 1.
        for (int x0 = 1; x0 < width - kBlock; x0 += kBlock) {
            const Tensor t = blockTensor(img, x0, y0);
            const int c = blockClass(t, energyBar);
            ++tally.blocks[c];
            tally.meanSum[c] += t.grey / (kBlock * kBlock);
        }
    }
    return tally;
}

}  // namespace

// The sum of squares is 32-bit as stored coverage values expect; it wraps only
// beyond about 130,000 pixels, and then without undefined behaviour.
int variations(const unsigned char* const* img, int width, int height) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return 0;
    }
    const unsigned char* p = img[0];
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += p[i];
    }
    const int mean = sum / n;
    uint32_t squares = 0;
    for (int i = 0; i < n; ++i) {
        const int d = p[i] - mean;
        squares += static_cast<uint32_t>(d * d);
    }
    return static_cast<int32_t>(squares) / n;
}

int count_percentage(const unsigned char* const* img, int width, int height,
                     unsigned char* const* mask, int* coverage) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return G3_ERR_ARGUMENT;
    }
    unsigned char** smooth = G3AllocByteImage(width, height);
    if (smooth == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The clamp lets the bar move only for variances from 35 (bar 4927) to 67 (bar 7039).
    const int energyBar =
        std::min(std::max(66 * variations(img, width, height) + 2617, 4900), 7056);
    // Cleared before smoothing, so the mask is all zero if that fails; coverage is then not
    // written. The image is still read afterwards, so the mask needs its own memory.
    std::memset(mask[0], 0, static_cast<size_t>(n));
    const ClassTally tally = classifyBlocks(img, width, height, energyBar);
    const int rc = G3SmoothImage(smooth, img, width, height, 12);
    if (rc == G3_OK) {
        const int finger = tally.fingerGrey();
        // Halfway from the foreground grey to white: 100 gives 177. Without textured blocks the
        // mask is still filled, but coverage is reported as 0, on a scale where 128 is the whole
        // image.
        const int level = finger + (255 - finger) / 2;
        const unsigned char* s = smooth[0];
        unsigned char* m = mask[0];
        int background = 0;
        for (int i = 0; i < n; ++i) {
            const bool bright = s[i] >= level;
            m[i] = bright ? 255 : 0;
            background += bright;
        }
        *coverage = tally.textured() ? (n - background) * 128 / n : 0;
    }
    G3FreeImage(smooth);
    return rc;
}

int get_partial_mask(unsigned char* const* mask, const unsigned char* const* img, int width,
                     int height, int radius, int meanBar, int devBar) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return G3_OK;
    }
    unsigned char** mean = G3AllocByteImage(width, height);
    unsigned char** dev = G3AllocByteImage(width, height);
    int rc = mean == nullptr || dev == nullptr ? G3_ERR_NO_MEMORY : G3_OK;
    if (rc == G3_OK) {
        rc = G3SmoothImage(mean, img, width, height, radius);
    }
    if (rc == G3_OK) {
        rc = G3GetVarImage(dev, img, mean, width, height, radius, 0);
    }
    if (rc == G3_OK) {
        const unsigned char* a = mean[0];
        const unsigned char* d = dev[0];
        unsigned char* m = mask[0];
        for (int i = 0; i < n; ++i) {
            // Only sets pixels and never clears them, so marks already in the mask survive.
            if (a[i] >= meanBar && d[i] < devBar) {
                m[i] = 255;
            }
        }
    }
    G3FreeImage(mean);
    G3FreeImage(dev);
    return rc;
}

}  // namespace img_util
