#include <cstdint>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_saved_places.h"
#include "algorithm/match/g3_swipe.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "algorithm/platform/g3_fixed_point.h"
#include "algorithm/platform/g3_result.h"

// Consecutive swipe images overlap: each is matched against the one before, the
// transforms are chained, and every image is moved into the frame of the image
// that started the chain and folded into one growing view.

namespace {

// Where one chain step finds and leaves its state.
struct Chain {
    g3_features* last;
    g3_enroll_feature** enrolled;
    g3_match_detail** transform;
};

void freeDetail(g3_match_detail* detail) {
    if (detail != nullptr) {
        g3_free_match_detail(detail);
        KSFree(detail);
    }
}

// Matches the features against the previous image without moving them.
int matchPrevious(g3_features* features, g3_features* last, const g3_option* o,
                  g3_match_detail* detail, int* score) {
    const g3_saved_places saved(features);
    if (!saved.held()) {
        return G3_ERR_NO_MEMORY;
    }
    const int result = g3_match(last, features, o, detail, score);
    saved.restore(features);
    return result;
}

// A chain starts: the previous image becomes a view and the transform begins
// with this step's.
int startChain(Chain& c, const g3_match_detail& step) {
    if (g3_append_feature(c.enrolled, c.last) != G3_OK) {
        return G3_ERR_NO_MEMORY;
    }
    g3_match_detail* transform =
        static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
    if (transform == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    transform->rotation = step.rotation;
    transform->offset_x = step.offset_x;
    transform->offset_y = step.offset_y;
    *c.transform = transform;
    return G3_OK;
}

// Moves the features into the chain's frame and folds them into the newest view:
// with no pairs, every point without a close neighbour of its polarity is added.
int fold(g3_features* features, const Chain& c, const g3_option* o) {
    const g3_match_detail* t = *c.transform;
    g3_rotate_feature_new10_2(features, t->rotation);
    g3_shift_feature(features, t->offset_x, t->offset_y);
    g3_enroll_feature* ef = *c.enrolled;
    if (ef == nullptr || ef->view_count <= 0) {
        return G3_OK;
    }
    const g3_match_detail none{};
    return union_feature(&ef->views[ef->view_count - 1], features, &none, 1, o);
}

// Steps 2 to 4 of a chain; *started tells whether a chain began here.
int chainStep(g3_features* features, Chain& c, const g3_option* o, bool* started) {
    *started = false;
    g3_match_detail detail{};
    int score = 0;
    const int matched = matchPrevious(features, c.last, o, &detail, &score);
    g3_free_match_detail(&detail);
    if (matched != G3_OK) {
        return matched;
    }
    if (score < o->group_bridge_low) {
        const bool running = *c.transform != nullptr;
        freeDetail(*c.transform);
        *c.transform = nullptr;
        return running ? G3_OK : G3_SWIPE_FOLDED;
    }
    if (*c.transform != nullptr) {
        merge_match_detail(*c.transform, &detail);
        return G3_OK;
    }
    const int begun = startChain(c, detail);
    *started = begun == G3_OK;
    return begun;
}

}  // namespace

int g3_enroll_add_feature_swipe(g3_features* features, g3_enroll_environment* env,
                                const g3_option* option) {
    if (g3_enroll_result(env, option) == nullptr ||
        g3_append_feature_plus(&env->result, features) != G3_OK ||
        g3_enroll_fusion_v2(env->result, option) != G3_OK) {
        return G3_ERR_NO_MEMORY;
    }
    return G3_OK;
}

int g3_enroll_chain(g3_features* features, g3_enroll_environment* env, const g3_option* option) {
    if (env->result == nullptr &&
        (env->result = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS)) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    g3_features* copy = g3_clone_features(features);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    if (env->last == nullptr) {
        env->last = copy;
        return G3_OK;
    }
    Chain c{env->last, &env->result, &env->chain};
    bool started = false;
    const int result = chainStep(features, c, option, &started);
    if (result < 0) {
        g3_free_features(copy);
        return result;
    }
    if (started) {
        env->view_count = 1;
    }
    g3_free_features(env->last);
    env->last = copy;
    if (result == G3_OK && env->chain != nullptr) {
        return fold(features, c, option);
    }
    return result;
}

int g3_enroll_chain2(g3_features* features, const g3_features* last,
                     g3_enroll_feature** template_inout, g3_match_detail** chain_inout,
                     const g3_option* option) {
    if (last == nullptr) {
        return G3_OK;
    }
    g3_features* previous = g3_clone_features(last);
    if (previous == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    Chain c{previous, template_inout, chain_inout};
    bool started = false;
    int result = chainStep(features, c, option, &started);
    if (result == G3_OK && *chain_inout != nullptr) {
        result = fold(features, c, option);
    }
    g3_free_features(previous);
    return result;
}

// The step's offsets are turned by minus the accumulated rotation before they
// are added, so that every offset is taken in the chain's first frame.
void merge_match_detail(g3_match_detail* accumulated, const g3_match_detail* step) {
    const int turn = g3_minus_angle(accumulated->rotation);
    const int64_t c = COS_2E16[turn];
    const int64_t s = SIN_2E16[turn];
    const int64_t sx = step->offset_x;
    const int64_t sy = step->offset_y;
    accumulated->offset_x =
        static_cast<int16_t>(accumulated->offset_x + g3_round_q16(c * sx - s * sy));
    accumulated->offset_y =
        static_cast<int16_t>(accumulated->offset_y + g3_round_q16(c * sy + s * sx));
    int rotation = accumulated->rotation + step->rotation;
    rotation = rotation >= 360 ? rotation - 360 : (rotation < 0 ? rotation + 360 : rotation);
    accumulated->rotation = static_cast<int16_t>(rotation);
}
