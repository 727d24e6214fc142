/*
 * Shrinks a template that exceeds its size limit by revoking points, then removes the views left
 * with too few. The compressor first measures the length, and from there the sweep subtracts a
 * fixed number of bytes for each revoked point instead of measuring again. Repeated sweeps compare
 * the live points within each view, and the weaker of a close couple loses one count. The template
 * is re-sorted before each round, and its views are visited from last to first.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// A template above its size limit loses, view by view, the less often matched of
// two points that lie close together, with a radius that grows until it fits.

namespace {

// A point at 0 survives at -1, -2 and -3 and is revoked at -4, so it takes four losses. Higher
// counters last longer.
constexpr int kRevokeBelow = -3;
constexpr int64_t kFirstRadius = 9;
constexpr int64_t kRadiusStep = 2;
constexpr int kLearnedPointBytes = 24;

int counter(const g3_feature_point* p) {
    // The byte is read as signed because losses take it below zero: a stored 255 means -1.
    return static_cast<int8_t>(p->match_count);
}

int byCounterDescending(const void* a, const void* b) {
    return counter(*static_cast<g3_feature_point* const*>(b)) -
           counter(*static_cast<g3_feature_point* const*>(a));
}

void qsort_g3f(g3_feature_point** list, int count) {
    G3Qsort(list, static_cast<size_t>(count), sizeof(g3_feature_point*), byCounterDescending);
}

int64_t squaredDistance(const g3_feature_point* a, const g3_feature_point* b) {
    const int64_t dx = static_cast<int64_t>(a->x) - b->x;
    const int64_t dy = static_cast<int64_t>(a->y) - b->y;
    return dx * dx + dy * dy;
}

struct Sweep {
    int64_t size;
    // This and the two fields around it are filled by position in g3_keep_feature_size, so their
    // order matters.
    int64_t limit;
    int point_bytes;
    // The radius is a squared distance, like the values it is compared with.
    int64_t radius = kFirstRadius;
    int64_t next_radius = INT64_MAX;  // the nearest couple beyond the radius
    bool changed = false;
    bool couples = false;  // some view still lists two points
    g3_feature_point** list = nullptr;
    uint8_t* left = nullptr;

    bool fits() const { return size <= limit; }

    void lose(g3_feature_point* p) {
        const int c = counter(p) - 1;
        p->match_count = static_cast<uint8_t>(c);
        changed = true;
        if (c < kRevokeBelow) {
            p->angle = -1;
            size -= point_bytes;
        }
    }

    // False once the template fits.
    bool view(g3_features* set) {
        const int n = get_valid_feature_list(list, set);
        // With the highest counter first, list[a] is never the weaker of a couple, so the loss
        // always falls on list[b].
        qsort_g3f(list, n);
        std::memset(left, 0, static_cast<size_t>(n));
        couples = couples || n >= 2;
        for (int a = 0; a < n; ++a) {
            // A point that has lost neither loses again nor beats others in this sweep; testing
            // left[a] skips it as the stronger side.
            for (int b = a + 1; b < n && left[a] == 0; ++b) {
                if (left[b] != 0) {
                    continue;
                }
                const int64_t d = squaredDistance(list[a], list[b]);
                if (d > radius) {
                    next_radius = d < next_radius ? d : next_radius;
                    continue;
                }
                left[b] = 1;
                lose(list[b]);
                if (fits()) {
                    return false;
                }
            }
        }
        return true;
    }

    // A sweep that changed nothing is repeated unchanged until the radius reaches
    // the nearest couple, so the radius steps there at once.
    void widen() {
        int64_t grown = radius + kRadiusStep;
        // next_radius is used only after a sweep without losses, since no couple was skipped in
        // it. From radius 9 with the nearest couple at 30, grown is 11, the addition is 20 and the
        // result 31, the same value that steps of 2 would reach.
        if (!changed && next_radius != INT64_MAX && next_radius > grown) {
            grown += (next_radius - grown + kRadiusStep - 1) / kRadiusStep * kRadiusStep;
        }
        radius = grown;
        next_radius = INT64_MAX;
        changed = false;
        couples = false;
    }
};

int largestView(const g3_enroll_feature* ef) {
    // Starts at 1 so that the work buffers are never requested with zero elements.
    int largest = 1;
    for (int i = 0; i < ef->view_count; ++i) {
        if (ef->views[i] != nullptr && ef->views[i]->point_count > largest) {
            largest = ef->views[i]->point_count;
        }
    }
    return largest;
}

void dropSmallViews(g3_enroll_feature* ef, const g3_option* o) {
    int kept = 0;
    for (int i = 0; i < ef->view_count; ++i) {
        g3_features* view = ef->views[i];
        if (view == nullptr) {
            continue;
        }
        // Revoked points must go first, or they would still count towards the minimum.
        g3_remove_revoked_feature(view);
        if (view->point_count < o->min_match_points) {
            g3_free_features(view);
            continue;
        }
        // Kept views move down over the freed slots, so only the entries below the new view_count
        // are valid.
        ef->views[kept++] = view;
    }
    ef->view_count = kept;
}

}  // namespace

int g3_keep_feature_size(g3_enroll_feature* enrolled, const g3_option* option) {
    if (enrolled == nullptr || option == nullptr) {
        return G3_ERR_NULL;
    }
    int length = 0;
    const int measured = g3_compress_enroll_feature(enrolled, nullptr, &length, option);
    if (measured != G3_OK) {
        return measured;
    }
    if (length <= option->template_size_limit) {
        return G3_OK;
    }
    const int n = largestView(enrolled);
    // Without learned descriptors the bytes for each point follow from the descriptor type: type 1
    // gives (162 + 7) >> 3 = 21, plus 8, so 29.
    Sweep sweep{length, option->template_size_limit,
                option->ml_descriptor != 0
                    ? kLearnedPointBytes
                    : ((enrolled->views[0]->descriptor_type * 162 + 7) >> 3) + 8};
    sweep.list = static_cast<g3_feature_point**>(
        KSCAlloc(static_cast<size_t>(n), sizeof(g3_feature_point*)));
    sweep.left = static_cast<uint8_t*>(KSCAlloc(static_cast<size_t>(n), 1));
    if (sweep.list == nullptr || sweep.left == nullptr) {
        KSFree(sweep.list);
        KSFree(sweep.left);
        return G3_ERR_NO_MEMORY;
    }
    bool going = true;
    while (going) {
        sort_enroll_features(enrolled);
        for (int v = enrolled->view_count - 1; v >= 0 && going; --v) {
            going = sweep.view(enrolled->views[v]);
        }
        // Ends when the template fits, or when no view had two live points left. Otherwise each
        // round lowers counters or widens the radius, so the loop cannot run forever.
        going = going && sweep.couples;
        sweep.widen();
    }
    KSFree(sweep.list);
    KSFree(sweep.left);
    dropSmallViews(enrolled, option);
    return G3_OK;
}
