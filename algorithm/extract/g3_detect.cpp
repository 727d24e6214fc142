/*
 * Turns the smoothed grey matrix of an `extract_work` into a set of oriented, described points, or
 * returns null. Its derivatives give a Hessian determinant per pixel; strict local maxima of that
 * become candidates, which are refined to fractions of a pixel, given an angle and then a
 * descriptor. The stages share their buffers through `extract_work`, and one result may take over
 * the storage of an earlier one, so their order in `feature_detection` is fixed. Dx and Dy outlive
 * the second derivatives because the descriptor context points at them. The refined positions
 * match the points by index until revoked points are removed at the end.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/extract/g3_round.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "algorithm/platform/g3_result.h"

namespace {

// Marks a pixel that takes no part. computeResponse must not write a polarity over it, or the scan
// would accept the pixel.
constexpr unsigned char kExcluded = 255;
// The cap applies when points are built; candidates still compete with their full response.
constexpr int32_t kMaxResponse = 8191;
// Counts from the start of g3_feature_point, so a field moved beyond this offset no longer reaches
// the extra orientations.
constexpr size_t kCopiedBytes = 20;  // what an extra orientation takes from its point

struct Candidate {
    int32_t x;
    int32_t y;
    int32_t response;
    uint8_t mask;
};

// The library's allocations come zeroed, so the derivatives are 0 wherever a
// step does not write them.
bool allocDerivatives(extract_work* w) {
    // The loop goes on after a failed allocation, so every slot holds either a new matrix or null
    // and the owner of the work can release them in the usual way.
    g3_matrix** slots[] = {&w->dx, &w->dy, &w->dxx, &w->dxy, &w->dyy};
    bool all = true;
    for (g3_matrix** slot : slots) {
        *slot = matrix_alloc(w->width, w->height);
        all = all && *slot != nullptr;
    }
    return all;
}

void freeMatrix(g3_matrix** m) {
    matrix_free(*m);
    *m = nullptr;
}

// 0, or -1000 when memory is out. A scale the scaled kernels do not serve leaves
// the derivatives zero.
int computeDerivatives(extract_work* w, const g3_option* option) {
    const g3_matrix* m = w->smoothed;
    switch (option->gradient_operator) {
        case 1:
            matrix_scharr(m, w->dx, w->dy);
            matrix_scharr_border(w->dx, w->dxx, w->dxy, option->border_margin - 1);
            matrix_scharr_border(w->dy, nullptr, w->dyy, option->border_margin - 1);
            return 0;
        case 2:
            matrix_sobel(m, w->dx, w->dy);
            matrix_sobel(w->dx, w->dxx, w->dxy);
            matrix_sobel(w->dy, nullptr, w->dyy);
            return 0;
        case 0: {
            // Integer arithmetic: a smooth_sigma of 200 gives scale 30, and values below 7 give 0.
            const int scale = option->smooth_sigma * 15 / 100;
            // The first-order steps must precede the second-order ones, which read dx and dy as
            // their sources. The y order is 1 - xOrder, so the last step derives dx along y to
            // give Dxy.
            const struct {
                const g3_matrix* source;
                g3_matrix* destination;
                int xOrder;
            } steps[] = {{m, w->dx, 1},
                         {m, w->dy, 0},
                         {w->dx, w->dxx, 1},
                         {w->dy, w->dyy, 0},
                         {w->dx, w->dxy, 0}};
            for (const auto& s : steps) {
                const int rc = compute_scharr_derivatives(s.source, s.destination, s.xOrder,
                                                          1 - s.xOrder, scale);
                // Other error codes are passed over on purpose: the destination then stays zero
                // and the run continues.
                if (rc == G3_ERR_NO_MEMORY) {
                    return rc;
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}

// The determinant of the Hessian / 16 takes the place of Dxy; a pixel that is not
// excluded keeps its polarity (1 where Dxx < 0) in the mask.
void computeResponse(extract_work* w) {
    // One flat loop covers the whole image, which relies on the rows of the matrices and of the
    // mask lying back to back from rows[0].
    const size_t n = static_cast<size_t>(w->width) * static_cast<size_t>(w->height);
    const int32_t* xx = w->dxx->rows[0];
    const int32_t* yy = w->dyy->rows[0];
    int32_t* xy = w->dxy->rows[0];
    unsigned char* mask = w->mask[0];
    for (size_t i = 0; i < n; ++i) {
        // The products are formed in 64 bits before the division. With Dxx = -40, Dyy = -30 and
        // Dxy = 8, d is 1200 - 64 = 1136, the response is 71 and the polarity is 1.
        const int64_t d = int64_t{xx[i]} * yy[i] - int64_t{xy[i]} * xy[i];
        xy[i] = static_cast<int32_t>(g3_div_round(d, 16));
        if (mask[i] != kExcluded) {
            mask[i] = xx[i] < 0 ? 1 : 0;
        }
    }
    // The response takes over the matrix of Dxy; clearing `dxy` leaves a single owner, so the
    // buffer is not released twice.
    w->response = w->dxy;
    w->dxy = nullptr;
    freeMatrix(&w->dxx);
    freeMatrix(&w->dyy);
}

// The comparison is strict against all eight neighbours, so two equal adjacent peaks yield no
// maximum. The caller must keep x and y at least one pixel from the edges.
bool isLocalMaximum(const g3_matrix* r, int x, int y, int32_t v) {
    const int32_t* up = r->rows[y - 1] + x;
    const int32_t* row = r->rows[y] + x;
    const int32_t* down = r->rows[y + 1] + x;
    return v > up[-1] && v > up[0] && v > up[1] && v > row[-1] && v > row[1] && v > down[-1] &&
           v > down[0] && v > down[1];
}

// Adds a maximum unless a stored candidate close to it is at least as strong;
// false once the list is full.
bool offer(Candidate* list, int* count, int capacity, const Candidate& c, int minDistance) {
    for (int i = 0; i < *count; ++i) {
        const int dx = list[i].x - c.x;
        const int dy = list[i].y - c.y;
        // `minDistance` is compared with the squared distance. For a value of 10, an offset of (3,
        // 0) gives 9 and the two compete, while (3, 1) gives 10 and both stay. Zero turns the
        // competition off.
        if (dx * dx + dy * dy < minDistance) {
            if (c.response > list[i].response) {
                // The stronger maximum replaces the first close entry in place, so the count does
                // not grow.
                list[i] = c;
            }
            return true;
        }
    }
    list[(*count)++] = c;
    // The candidate is stored before the capacity is tested, so false means it was kept and no
    // further one fits.
    return *count < capacity;
}

// The scan reads one row and column beyond its band, so the band keeps at least
// one pixel from the edge.
int findCandidates(const extract_work* w, const g3_option* option, Candidate* list, int capacity) {
    const int border = std::max(option->border_margin, 1);
    const g3_matrix* r = w->response;
    int count = 0;
    for (int y = border; y < w->height - border; ++y) {
        const unsigned char* mask = w->mask[y];
        for (int x = border; x < w->width - border; ++x) {
            const int32_t v = r->rows[y][x];
            if (mask[x] == kExcluded || v <= option->corner_threshold ||
                !isLocalMaximum(r, x, y, v)) {
                continue;
            }
            if (!offer(list, &count, capacity, Candidate{x, y, v, mask[x]},
                       option->keypoint_spacing)) {
                // A full list ends the scan in row order: maxima further down are not considered,
                // even when they are stronger.
                return count;
            }
        }
    }
    return count;
}

// `capacity` may exceed `n`, leaving free places behind the points for extra orientations.
g3_features* pointsOf(const Candidate* list, int n, int capacity) {
    g3_features* set = g3_alloc_features(capacity);
    if (set == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        g3_feature_point& p = set->points[i];
        p.x = list[i].x;
        p.y = list[i].y;
        p.response = std::min(list[i].response, kMaxResponse);
        p.polarity = list[i].mask;
    }
    set->point_count = n;
    return set;
}

// One Newton step on the response surface, in 1/65536 pixel. The determinant and
// the numerators are products of responses and need 64 bits.
bool refinePoint(const g3_matrix* r, int x, int y, int32_t* x16, int32_t* y16) {
    // The centre and its eight neighbours fit a quadratic. With c = 16000, left 14400, right
    // 15040, up and down 14400 and equal diagonals, dxx = -2560, dyy = -3200, dxy = 0, dx = 320
    // and dy = 0.
    const int64_t c = r->rows[y][x];
    const int64_t left = r->rows[y][x - 1];
    const int64_t right = r->rows[y][x + 1];
    const int64_t up = r->rows[y - 1][x];
    const int64_t down = r->rows[y + 1][x];
    const int64_t dxx = right + left - 2 * c;
    const int64_t dyy = down + up - 2 * c;
    const int64_t dxy = (r->rows[y - 1][x - 1] + int64_t{r->rows[y + 1][x + 1]} -
                         r->rows[y + 1][x - 1] - r->rows[y - 1][x + 1] + 2) /
                        4;
    // This is the negated Hessian determinant, which puts the minus sign of the Newton step into
    // the divisor. The numbers above give -8192000.
    const int64_t det = dxy * dxy - dxx * dyy;
    if (det == 0) {
        return false;
    }
    const int64_t dx = (right - left + 1) / 2;
    const int64_t dy = (down - up + 1) / 2;
    const int64_t nx = dyy * dx - dxy * dy;
    const int64_t ny = dxx * dy - dxy * dx;
    // A numerator larger than the determinant means a step of more than one pixel, where the local
    // fit no longer holds; the point is rejected.
    const int64_t limit = det < 0 ? -det : det;
    if (nx > limit || -nx > limit || ny > limit || -ny > limit) {
        return false;
    }
    // Dividing by det / 65536 instead of scaling the numerator yields the offset directly in
    // 1/65536 pixel. In the example e = -125 and nx = -1024000, so the offset is 8192, an eighth
    // of a pixel. If e is 0 the point stays on its pixel.
    const int64_t e = det >> 16;
    *x16 = x * 65536 + static_cast<int32_t>(e != 0 ? (nx + e / 2) / e : 0);
    *y16 = y * 65536 + static_cast<int32_t>(e != 0 ? (ny + e / 2) / e : 0);
    return true;
}

// Keeps the points that refine to a position at least `margin` pixels before the
// right and bottom edges, compacted in order.
void refineAll(extract_work* w, g3_features* set, int margin) {
    int kept = 0;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point p = set->points[i];
        int32_t x16 = 0;
        int32_t y16 = 0;
        if (!refinePoint(w->response, p.x, p.y, &x16, &y16) || x16 >= (w->width - margin) * 65536 ||
            y16 >= (w->height - margin) * 65536) {
            continue;
        }
        p.angle = 0;
        // The point and its position move to the same index, which describeAll relies on. Writing
        // in place is possible because `kept` does not pass `i`.
        set->points[kept] = p;
        w->x16[kept] = x16;
        w->y16[kept] = y16;
        ++kept;
    }
    set->point_count = kept;
}

// Orientation histogram geometry from the option's two digits: sector width in
// degrees (tens, 0 for 64) and degrees per bin (units), as powers of two.
struct Orientation {
    int step;
    int shift;
    int bins;
    int sector;
};

// An option value of 4 has no tens, so the sector is 64 degrees; its units give shift 2, hence 90
// bins of 4 degrees and a sector of 16 bins.
Orientation orientationOf(const g3_option* option) {
    int sectorDegrees = option->orientation_histogram / 10;
    if (sectorDegrees <= 0) {
        sectorDegrees = 64;
    }
    int shift = 0;
    // Takes the base-2 logarithm rounded down: 8 gives shift 3, 3 gives the same shift as 2, and 0
    // or 1 give none.
    for (int u = option->orientation_histogram % 10; u > 1; u >>= 1) {
        ++shift;
    }
    return {option->patch_radius < 7 ? 1 : 2, shift, 360 >> shift, sectorDegrees >> shift};
}

// Buffers of the description stage.
struct Describe {
    Orientation o;
    int32_t* sums;
    orientation_sector* histogram;  // only with extra orientations
    descriptor_context context;
    g3_descriptor_fn describe;
};

void releaseDescribe(Describe* d) {
    KSFree(d->sums);
    KSFree(d->histogram);
    MLdescriptor_uninit(d->context.workspace);
}

// May return false with some buffers already allocated, so releaseDescribe has to follow either
// result.
bool prepareDescribe(Describe* d, const extract_work* w, const g3_option* option) {
    d->o = orientationOf(option);
    const bool extra = option->extra_orientation_ratio != 0;
    const bool network = option->ml_descriptor == 1;
    d->sums = static_cast<int32_t*>(KSCAlloc(2 * (d->o.bins + d->o.sector), sizeof(int32_t)));
    d->histogram =
        extra ? static_cast<orientation_sector*>(KSCAlloc(d->o.bins, sizeof(orientation_sector)))
              : nullptr;
    d->context = descriptor_context{{w->smoothed, w->dx, w->dy},
                                    network ? w->resampled : nullptr,
                                    static_cast<uint16_t>(w->width),
                                    static_cast<uint16_t>(w->height),
                                    network ? MLdescriptor_init() : nullptr};
    d->describe = network ? get_feature_data_ML : get_feature_data;
    return d->sums != nullptr && (!extra || d->histogram != nullptr) &&
           (!network || d->context.workspace != nullptr);
}

// Further sectors outside the neighbourhood of the last one taken, each at least
// ratio / 1024 of the main sector, become copies of the point in `slots` with
// their own angle and descriptor. Returns the slots used.
int addExtraOrientations(const g3_feature_point* point, int bin, int32_t x16, int32_t y16,
                         g3_feature_point* slots, int free, const Describe& d,
                         const g3_option* option) {
    orientation_sector* h = d.histogram;
    const int bins = d.o.bins;
    // Must be read before the loop clears the main sector. A ratio of 820 and a strength of 1000
    // give a threshold of 800.
    const int64_t threshold = (int64_t{option->extra_orientation_ratio} * h[bin].strength) >> 10;
    int used = 0;
    while (used < free) {
        // Bins wrap around the circle: with 90 bins, a sector of 16 and bin 5, k starts at -11,
        // which is bin 79. The double modulo is needed because % keeps the sign in C++.
        for (int k = bin - d.o.sector; k <= bin + d.o.sector; ++k) {
            h[((k % bins) + bins) % bins].strength = 0;
        }
        int best = -1;
        int64_t bestStrength = threshold;
        for (int e = 0; e < bins; ++e) {
            // The test for zero keeps cleared bins out when the threshold itself is 0. Among equal
            // strengths the last bin wins.
            if (h[e].strength != 0 && h[e].strength >= bestStrength) {
                best = e;
                bestStrength = h[e].strength;
            }
        }
        if (best < 0) {
            break;
        }
        g3_feature_point* copy = slots + used++;
        std::memcpy(copy, point, kCopiedBytes);
        copy->angle = static_cast<int16_t>(g3_atan2(h[best].y, h[best].x));
        d.describe(copy, &d.context, x16, y16, option);
        // The next pass clears around this sector, so it cannot be chosen again.
        bin = best;
    }
    return used;
}

// The main points keep indices 0 to n - 1 and the extras are appended from n, at most n of them
// for the whole set. The loop bound is fixed beforehand, so extras are not processed as points
// themselves.
void describeAll(const extract_work* w, g3_features* set, const Describe& d,
                 const g3_option* option) {
    const int n = set->point_count;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        g3_feature_point* p = set->points + i;
        // Adding half a pixel rounds to the nearest: 12.5 is 819200 in 1/65536 pixel and becomes
        // 13. The descriptor still receives the unrounded position.
        p->x = (w->x16[i] + 32768) >> 16;
        p->y = (w->y16[i] + 32768) >> 16;
        // The buffer is shared by all points, so the sums of the previous one have to go first.
        std::memset(d.sums, 0, 2 * static_cast<size_t>(d.o.bins + d.o.sector) * sizeof(int32_t));
        int angle = -1;
        const int bin = compute_feature_angle(p->x, p->y, &angle, w, d.o.step, d.histogram,
                                              &option->orientation_min_strength, d.sums, d.o.bins,
                                              d.o.sector, d.o.shift);
        p->angle = static_cast<int16_t>(angle);
        // The point stays in place with angle -1 for the removal at the end; taking it out here
        // would shift the indices that x16 and y16 depend on.
        if (angle < 0) {
            continue;
        }
        d.describe(p, &d.context, w->x16[i], w->y16[i], option);
        if (d.histogram != nullptr && used < n) {
            used += addExtraOrientations(p, bin, w->x16[i], w->y16[i], set->points + n + used,
                                         n - used, d, option);
        }
    }
    set->point_count = n + used;
}

bool allocPositions(extract_work* w, int n) {
    w->x16 = static_cast<int32_t*>(KSCAlloc(n, sizeof(int32_t)));
    w->y16 = static_cast<int32_t*>(KSCAlloc(n, sizeof(int32_t)));
    return w->x16 != nullptr && w->y16 != nullptr;
}

void freePositions(extract_work* w) {
    KSFree(w->x16);
    KSFree(w->y16);
    w->x16 = nullptr;
    w->y16 = nullptr;
}

// The candidates of the scan as points; null when memory is out.
g3_features* detectPoints(extract_work* work, const g3_option* option) {
    const int capacity = std::max(option->max_keypoints, 0);
    // At least one entry is allocated even for a capacity of 0, because `offer` stores a candidate
    // before it checks the limit.
    Candidate* list = static_cast<Candidate*>(KSCAlloc(std::max(capacity, 1), sizeof(Candidate)));
    const int n = list != nullptr ? findCandidates(work, option, list, capacity) : 0;
    // The scan was the last reader of the mask, and the candidates already carry the polarity. It
    // is released on the failure path too.
    G3FreeImage(work->mask);
    work->mask = nullptr;
    g3_features* set = nullptr;
    if (list != nullptr) {
        set = pointsOf(list, n, option->extra_orientation_ratio != 0 ? 3 * n : n);
    }
    KSFree(list);
    return set;
}

}  // namespace

// Null stands for a failure, while an image without points returns an empty set. Buffers still
// held by `work`, such as dx and dy, are left to the caller in both cases.
g3_features* feature_detection(extract_work* work, const g3_option* option) {
    if (!allocDerivatives(work) || computeDerivatives(work, option) != 0) {
        return nullptr;
    }
    computeResponse(work);
    g3_features* set = detectPoints(work, option);
    // Taken before refinement, so the position arrays have room for every point that might be
    // kept.
    const int n = set != nullptr ? set->point_count : 0;
    if (set == nullptr || (n > 0 && !allocPositions(work, n))) {
        g3_free_features(set);
        return nullptr;
    }
    if (n > 0) {
        refineAll(work, set, option->patch_radius > 6 ? 10 : 5);
    }
    freeMatrix(&work->response);
    Describe d{};
    const bool ready = prepareDescribe(&d, work, option);
    if (ready) {
        describeAll(work, set, d, option);
    }
    releaseDescribe(&d);
    freePositions(work);
    if (!ready) {
        g3_free_features(set);
        return nullptr;
    }
    g3_remove_revoked_feature(set);
    return set;
}
