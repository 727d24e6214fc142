/*
 * Merges one set of feature points into another. Each source point is either settled against a
 * point the target already has, by replacing it, wearing it down or being dropped, or kept as new.
 * New points are gathered at the front of the source and appended only after the target has shed
 * its revoked points. The source is therefore used up: afterwards it holds just the new points.
 */
#include <cstdint>
#include <cstdlib>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kMarkedResponse = 8191;  // a point that came from a finished template
constexpr int kNearSquared = 9;
constexpr int kRevokeBelow = -3;

// The stored byte is read as signed, so 255 means -1; meetNeighbour relies on this to count below
// zero.
int counter(const g3_feature_point* p) {
    return static_cast<int8_t>(p->match_count);
}

bool marked(const g3_feature_point* p, const g3_option* o) {
    return o->reset_response != 0 && p->response == kMarkedResponse;
}

// Around a replaced point, points that were matched far less often go.
void revokeWeakNeighbours(g3_features* target, const g3_feature_point* partner,
                          const g3_option* o) {
    // The partner already holds the replacing point, so its new position and count apply. A reach
    // of 5 covers offsets up to 4 on each axis; with count 6 and a gap of 3, neighbours at 2 or
    // less go.
    const int reach = o->learn_near_distance;
    if (reach <= 0) {
        return;
    }
    for (int i = 0; i < target->point_count; ++i) {
        g3_feature_point* q = &target->points[i];
        if (q != partner && std::llabs(static_cast<int64_t>(q->x) - partner->x) < reach &&
            std::llabs(static_cast<int64_t>(q->y) - partner->y) < reach &&
            counter(q) < counter(partner) - o->learn_counter_gap && !marked(q, o)) {
            q->angle = -1;
        }
    }
}

// The better-matched of two paired points stays in the target.
void mergeWithPartner(g3_features* target, g3_feature_point* partner, const g3_feature_point* p,
                      const g3_option* o) {
    const int b = counter(p);
    const int c = counter(partner);
    // A target point with response 0 yields to one with a response even if it was matched more
    // often.
    const bool filled_blank = (c > b || (c == b && partner->response >= p->response)) &&
                              o->boundary_net != 0 && partner->response == 0 && p->response != 0;
    const bool stronger =
        (b > c || (b == c && p->response > partner->response)) && !marked(partner, o);
    if (filled_blank || stronger) {
        *partner = *p;
        revokeWeakNeighbours(target, partner, o);
    }
}

// A near point of the same kind gives way to a more often matched one, or wears
// down against a stronger one.
void meetNeighbour(g3_feature_point* near, const g3_feature_point* p) {
    const int t = counter(near);
    // A negative count skips this branch. Such a point goes only by wearing down: from 0, it is
    // replaced at the fourth meeting with a stronger point that has no higher count.
    if (t >= 0 && t < counter(p)) {
        *near = *p;
    } else if (near->response < p->response) {
        near->match_count = static_cast<uint8_t>(t - 1);
        if (t - 1 < kRevokeBelow) {
            *near = *p;
        }
    }
}

// Whether the source point is new to the target.
bool staysNew(g3_features* target, const g3_feature_point* p, const g3_match_detail* detail,
              int replace, const g3_option* o) {
    if (marked(p, o)) {
        return true;
    }
    // The pairs must refer to the target's own points, since the partner is overwritten in place.
    g3_feature_point* partner = detail != nullptr ? find_matched_feat(p, detail, nullptr) : nullptr;
    if (partner != nullptr) {
        mergeWithPartner(target, partner, p, o);
        return false;
    }
    g3_feature_point* near = feat_is_near_new(target, p, kNearSquared, nullptr);
    if (near == nullptr) {
        return true;
    }
    if (replace != 0 && (o->group_bridge_high < 1 || (near->response != 0 && p->response != 0))) {
        meetNeighbour(near, p);
    }
    return false;
}

}  // namespace

int union_feature(g3_features** target_inout, g3_features* source, const g3_match_detail* detail,
                  int replace, const g3_option* option) {
    if (target_inout == nullptr || *target_inout == nullptr || source == nullptr ||
        option == nullptr) {
        return G3_ERR_NULL;
    }
    g3_features* target = *target_inout;
    int fresh = 0;
    // Nothing is appended during this loop, so new source points are not weighed against each
    // other and pointers into the target stay valid.
    for (int i = 0; i < source->point_count; ++i) {
        if (staysNew(target, &source->points[i], detail, replace, option)) {
            // fresh never exceeds i, so points still to be examined are untouched.
            if (fresh != i) {
                source->points[fresh] = source->points[i];
            }
            ++fresh;
        }
    }
    source->point_count = fresh;
    g3_free_feature_images(target);
    // Removal comes before room is computed, so revoked points free places for new ones.
    g3_remove_revoked_feature(target);
    const int room = G3_MAX_STORED_POINTS - target->point_count;
    // With 40 new points and room for 25, the first 25 are added; a negative room counts as 0.
    const int added = fresh < room ? fresh : (room > 0 ? room : 0);
    if (added == 0) {
        return G3_OK;
    }
    if (target->point_count + added > target->capacity) {
        // On failure the merges already made remain.
        const int grown = g3_realloc_features(target_inout, target->point_count + added);
        if (grown != G3_OK) {
            return grown;
        }
        // Growing may have moved the set.
        target = *target_inout;
    }
    for (int i = 0; i < added; ++i) {
        target->points[target->point_count + i] = source->points[i];
    }
    target->point_count += added;
    return G3_OK;
}
