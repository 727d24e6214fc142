/*
 * Applies the Sobel filter twice to get second derivatives, takes their Hessian determinant as
 * corner strength and keeps strict local maxima as points. One Gradients object owns the six
 * matrices for a call, and they must be filled before the quality measures, the corner search or
 * the descriptors read them. The set's contrast has to be stored by the caller beforehand, since
 * it switches and scales the busy share. Descriptors are computed last, once the points have
 * stopped moving.
 */
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "algorithm/match/qm_lib.h"

// Corner keypoints of a prepared 16-bit image, and the share of its 5 x 5
// windows that carry ridges.

namespace {

constexpr int kDefaultResponseThreshold = 50;
// Descriptor boxes reach 4 pixels from a point and their prefix sums read one row and column
// further up and left, so a border under 5 would index outside the image.
constexpr int kBorder = 7;
constexpr int kNearby = 4;
constexpr int kBusyWindow = 5;
constexpr int kBusyStep = 2;
constexpr int kQuietResponse = 250;

// The matrices one extraction works on; null members when memory ran out.
struct Gradients {
    g3_matrix16* gx;
    g3_matrix16* gy;
    g3_matrix16* gxx;
    g3_matrix16* gxy;
    g3_matrix16* gyy;
    g3_matrix16* response;

    Gradients(int w, int h)
        : gx(matrix16_create(w, h)),
          gy(matrix16_create(w, h)),
          gxx(matrix16_create(w, h)),
          gxy(matrix16_create(w, h)),
          gyy(matrix16_create(w, h)),
          response(matrix16_create(w, h)) {}
    ~Gradients() {
        for (g3_matrix16* m : {gx, gy, gxx, gxy, gyy, response}) {
            matrix16_free(m);
        }
    }
    Gradients(const Gradients&) = delete;
    Gradients& operator=(const Gradients&) = delete;

    bool held() const {
        return gx != nullptr && gy != nullptr && gxx != nullptr && gxy != nullptr &&
               gyy != nullptr && response != nullptr;
    }
};

void computeResponse(const g3_matrix16* image, Gradients& g) {
    matrix16_sobel(image, g.gx, g.gy);
    matrix16_sobel(g.gx, g.gxx, g.gxy);
    // The mixed derivative is already held from gx, so the x output of this pass is not asked for.
    matrix16_sobel(g.gy, nullptr, g.gyy);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // The determinant is positive where both curvatures agree in sign and negative at
            // saddles. With gxx -10, gyy -8 and gxy 2 it is 80 - 4 = 76, above the default
            // threshold of 50.
            const int32_t r =
                g.gxx->rows[y][x] * g.gyy->rows[y][x] - g.gxy->rows[y][x] * g.gxy->rows[y][x];
            g.response->rows[y][x] = static_cast<int16_t>(r);
        }
    }
}

// Quiet below L1 brightness and L2 with a moderate response sum; e above 0.
struct BusyLimits {
    int l1;
    int l2;
    int z;
};

BusyLimits busyLimits(int e) {
    // The contrast e is rescaled to 0..255 in Q10. For e = 100 the step is 2611, which gives l1 =
    // 229 (ten raw levels below the top) and l2 = 168 (about two thirds up). An e of 0 would
    // divide by zero.
    const int step = 261120 / e;
    BusyLimits b{((step * (e - 10)) + 512) >> 10, 0, 625};
    if (e < 31) {
        b.l2 = b.l1;
        return b;
    }
    b.l2 = (step * (2 * e / 3) + 512) >> 10;
    b.z = e < 101 ? 625 : (e < 201 ? 500 : (e < 231 ? 375 : 250));
    return b;
}

bool quietWindow(const g3_matrix16* image, const g3_matrix16* response, int x0, int y0,
                 const BusyLimits& b) {
    int sum = 0;
    int activity = 0;
    for (int y = y0; y < y0 + kBusyWindow; ++y) {
        for (int x = x0; x < x0 + kBusyWindow; ++x) {
            sum += image->rows[y][x];
            activity += std::abs(response->rows[y][x]);
        }
    }
    const int mean = sum / (kBusyWindow * kBusyWindow);
    // At contrast 100 a window with mean 180 and activity 400 is quiet, as 180 >= 168 and 400 <
    // 625; with mean 150 the same activity counts as busy.
    return mean > b.l1 || activity < kQuietResponse || (activity < b.z && mean >= b.l2);
}

int busyShare(const g3_matrix16* image, const g3_matrix16* response, int contrast) {
    const int w = image->width;
    const int h = image->height;
    // Past this check at least one window fits, so the division at the end has a nonzero divisor.
    if (h <= 4 || w < kBusyWindow) {
        return 0;
    }
    const BusyLimits b = busyLimits(contrast);
    int windows = 0;
    int quiet = 0;
    for (int y0 = 0;; y0 += kBusyStep) {
        for (int x0 = 0; x0 + kBusyWindow <= w; x0 += kBusyStep) {
            ++windows;
            quiet += quietWindow(image, response, x0, y0, b) ? 1 : 0;
        }
        // The stop test keeps the next window inside: with h = 7 the starts are 0 and 2, ending on
        // the last row, and with h = 8 they are the same, leaving the last row unread.
        if (y0 + kBusyWindow - 1 >= h - 2) {
            break;
        }
    }
    return (windows - quiet) * 100 / windows;
}

bool localMaximum(const g3_matrix16* r, int x, int y, int threshold) {
    const int v = r->rows[y][x];
    if (v <= threshold) {
        return false;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // An equal neighbour also rejects the pixel, so a flat top of two or more pixels
            // yields no point. Neighbours are read without bounds checks, which the caller's
            // border covers.
            if ((dx != 0 || dy != 0) && v <= r->rows[y + dy][x + dx]) {
                return false;
            }
        }
    }
    return true;
}

// A candidate near a held point takes that point's slot only when stronger.
void offer(qm_features* set, int16_t* strengths, int x, int y, int v, int polarity) {
    for (int i = 0; i < set->count; ++i) {
        qm_point& held = set->points[i];
        // The first held point within 4 pixels on both axes settles the matter: the candidate
        // replaces it or is dropped, and no second slot is used.
        if (std::abs(held.x - x) <= kNearby && std::abs(held.y - y) <= kNearby) {
            if (v > strengths[i]) {
                held.x = static_cast<int16_t>(x);
                held.y = static_cast<int16_t>(y);
                held.polarity = static_cast<uint8_t>(polarity);
                strengths[i] = static_cast<int16_t>(v);
            }
            return;
        }
    }
    // There is room here because both scan loops stop as soon as the set is full.
    qm_point& p = set->points[set->count];
    p = qm_point{};
    p.x = static_cast<int16_t>(x);
    p.y = static_cast<int16_t>(y);
    p.polarity = static_cast<uint8_t>(polarity);
    strengths[set->count++] = static_cast<int16_t>(v);
}

void findCorners(const Gradients& g, qm_features* set, int threshold) {
    const int w = g.response->width;
    const int h = g.response->height;
    // Below 15 pixels on either side no position clears both borders.
    if (w < 2 * kBorder + 1 || h < 2 * kBorder + 1) {
        return;
    }
    int16_t strengths[QM_MAX_POINTS] = {};
    for (int y = kBorder; y <= h - kBorder - 1 && set->count < QM_MAX_POINTS; ++y) {
        for (int x = kBorder; x <= w - kBorder - 1 && set->count < QM_MAX_POINTS; ++x) {
            if (localMaximum(g.response, x, y, threshold)) {
                // With a positive determinant gxx and gyy share a sign, so the sign of gxx alone
                // tells a bright peak (1) from a dark pit (0).
                offer(set, strengths, x, y, g.response->rows[y][x], g.gxx->rows[y][x] < 0 ? 1 : 0);
            }
        }
    }
}

}  // namespace

int qm_extract_feature_point(const g3_matrix16* matrix, qm_features* set, const qm_option* option) {
    Gradients g(matrix->width, matrix->height);
    if (!g.held()) {
        return -1;
    }
    computeResponse(matrix, g);
    set->count = 0;
    set->busy_percent = 0;
    if (option != nullptr && option->hog_quality != 0) {
        set->orientation_quality =
            static_cast<uint8_t>(qty_by_hog(g.gx, g.gy, matrix->width, matrix->height));
    }
    // A zero contrast must not reach busyShare, which divides by it.
    if (option != nullptr && option->block_quality != 0 && set->contrast != 0) {
        set->busy_percent = static_cast<uint8_t>(busyShare(matrix, g.response, set->contrast));
    }
    findCorners(g, set, option != nullptr ? option->response_threshold : kDefaultResponseThreshold);
    // This has to follow findCorners, because a held point may still move to a stronger neighbour
    // during the scan. After a failure here the count is already set, so callers must go by the
    // return value.
    if (set->count > 0 && qm_extract_desc(matrix, g.gx, g.gy, set) < 0) {
        return -1;
    }
    return set->count;
}
