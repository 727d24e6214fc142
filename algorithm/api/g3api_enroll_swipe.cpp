/*
 * Runs enrolment by swipe in passes: images arrive one at a time, and a null image ends the pass.
 * For each image, imageStep matches a quick-match block against the previous one in
 * environment->spare to get the movement, and select then keeps the image, skips it or stops the
 * pass. finishStep either rolls the pass back or folds the kept items into the template, then
 * empties the list. Both phases share swipe_state: image steps leave their verdict in status, and
 * the finishing step acts on it. prepare must come first, since it creates the position map that
 * both use.
 */
#include <cstdlib>

#include "algorithm/api/g3api_enroll_swipe.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_swipe.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kWeakScore = 24;
constexpr int kBlocksMode = 3;
constexpr int kDirection1 = 1;
constexpr int kDirection2 = 2;
constexpr int kDirectionImages = 5;
constexpr int kWeakOffset = 3;
constexpr int kComplete = 2;
constexpr int kDuplicateEvery = 5;

// Read pairwise, the tables give the nine offsets from -1 to 1 on both axes: index 0 is (1, 1),
// index 4 is (0, 0) and index 8 is (-1, -1).
constexpr int kShakeX[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
constexpr int kShakeY[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};

using Context = g3_enroll_context;

// What one image step passes between its helpers. dx and dy start at zero, take the measured
// movement and may be replaced by a jitter or a fixed offset; their final values go back to the
// caller. The call is held by reference, so a Step must not outlive it.
struct Step {
    Context* c;
    g3_swipe_state* s;
    const uint8_t* p;
    const g3_swipe_call& call;
    int width;
    int height;
    int dx;
    int dy;
};

bool validBlocks(int blocks) {
    return blocks == 1 || blocks == 3 || blocks == 5;
}

// The jitter pair of the stored quick-match block.
void jitter(const Context* c, int* dx, int* dy) {
    const auto* block = static_cast<const qm_features*>(c->environment->spare);
    // The second remainder keeps a negative count in range: -1 gives -1 + 9 = 8, while 10 gives 1,
    // the pair (0, 1).
    const int k = ((block->count % 9) + 9) % 9;
    *dx = kShakeX[k];
    *dy = kShakeY[k];
}

// ---- Keeping an image ----

int redundant_check_by_match(const Context* c, g3_features* features) {
    g3_enroll_feature* chain = c->environment->swipe;
    g3_match_detail_list* list = g3_alloc_match_detail_list(chain->view_count);
    if (list == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    int score = 0;
    int result = G3_OK;
    if (g3_match_enroll_quick(chain, features, list, g_opt, &score) != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938M02==>");
        result = G3_ERR_NO_MEMORY;
    } else if (list->overlap_percent > c->swipe_parameters[G3_SWIPE_REDUNDANCY_THRESHOLD]) {
        result = G3_REDUNDANT_REJECTED;
    }
    g3_free_match_detail_list(list);
    return result;
}

bool checkByMatch(const Context* c) {
    // clearPass zeroes match_checks, so the first parameter bounds the checks per pass, and 0
    // turns them off. They also stop once the redundancy counter reaches its limit, where a limit
    // of 0 sets no bound.
    const uint8_t* p = c->swipe_parameters;
    const g3_swipe_state* s = c->swipe_state;
    return p[G3_SWIPE_MATCH_CHECKS] != 0 && s->match_checks < p[G3_SWIPE_MATCH_CHECKS] &&
           c->environment->swipe != nullptr &&
           (p[G3_SWIPE_REDUNDANCY_LIMIT] == 0 ||
            s->redundancy_counter < p[G3_SWIPE_REDUNDANCY_LIMIT]);
}

int keepFeatures(Context* c, const void* image, int width, int height) {
    g3_enroll_environment* env = c->environment;
    g3_features* features = nullptr;
    const int extracted = g3_extract_image(image, width, height, &features);
    // Set even when extraction fails; it allows imageStep one jitter at a later weak match.
    c->swipe_state->extracted_since_jitter = 1;
    if (extracted != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938G03=>Fail");
        return G3_ERR_EXTRACT;
    }
    if (checkByMatch(c)) {
        c->swipe_state->match_checks += 1;
        const int redundant = redundant_check_by_match(c, features);
        if (redundant != G3_OK) {
            g3_free_features(features);
            return redundant;
        }
    }
    // The list takes over the features, which are freed here only when refused. Each kept item
    // lowers remaining by one, and a rollback in finishStep restores that count.
    env->second[env->second_count++] = features;
    c->remaining -= 1;
    return G3_ENROLL_MORE;
}

// A full list takes nothing more, like a pass with no image remaining.
int append_image_to_buf(Context* c, const void* image, int width, int height) {
    g3_enroll_environment* env = c->environment;
    const bool features = c->swipe_parameters[G3_SWIPE_KEEP_FEATURES] == 1;
    const int held = features ? env->second_count : env->image_count;
    if (c->remaining <= 0 || held >= env->capacity) {
        return G3_SWIPE_SKIPPED;
    }
    if ((features ? static_cast<void*>(env->second) : env->images) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    if (features) {
        return keepFeatures(c, image, width, height);
    }
    unsigned char** copy = clone_raw_image(static_cast<const unsigned char*>(image), width, height);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    env->images[env->image_count++] = copy;
    c->remaining -= 1;
    return G3_ENROLL_MORE;
}

// ---- The image step ----

int redundantOrTooFast(Step& t, int result) {
    if (t.p[G3_SWIPE_REDUNDANCY_LIMIT] != 0) {
        t.s->redundancy_counter += 1;
    }
    *t.call.percentage = g_last_percentage;
    return result;
}

// Reports the larger of the painted value and the share of images taken, so neither can pull
// progress below the other. With the half raise, 41 becomes 123 / 2 = 61 and 67 becomes 100, which
// completes the enrolment.
int progress(Step& t, int result) {
    const int c = g3_enroll_count_percentage(t.c);
    int p = 0;
    if (t.p[G3_SWIPE_COUNT_ONLY] == 0) {
        p = g3_swipe_paint(t.c, *t.call.swipe_direction, t.dx, t.dy, t.width, t.height, c);
    }
    int percentage = p > c ? p : c;
    if (t.s->half_raise != 0) {
        percentage = percentage * 3 / 2;
    }
    g_last_percentage = percentage;
    if (percentage > 99 || t.c->remaining <= 0) {
        percentage = 100;
        g_last_percentage = 100;
        t.s->status = kComplete;
    }
    *t.call.percentage = percentage;
    return result;
}

int afterKeep(Step& t, int kept) {
    if (kept >= 0 || kept == G3_REDUNDANT_REJECTED) {
        // Stored before progress runs, because progress may replace it with kComplete.
        t.s->status = kept;
        return kept == G3_REDUNDANT_REJECTED ? redundantOrTooFast(t, kept) : progress(t, kept);
    }
    g3_free_enroll_list(t.c->environment);
    return kept;
}

int keep(Step& t, const void* image) {
    // Movement is measured from the last image chosen for keeping, so the sums restart even if the
    // append then skips or refuses it.
    t.s->moved_x = 0;
    t.s->moved_y = 0;
    return afterKeep(t, append_image_to_buf(t.c, image, t.width, t.height));
}

void orient(const uint8_t* p, int* dx, int* dy) {
    // Signs are applied before the swap: with all three options set, (2, 5) becomes (-2, -5) and
    // then (-5, -2). Swapping first would tie each sign option to the other axis.
    if (p[G3_SWIPE_NEGATE_Y] != 0) {
        *dy = -*dy;
    }
    if (p[G3_SWIPE_NEGATE_X] != 0) {
        *dx = -*dx;
    }
    if (p[G3_SWIPE_SWAP] != 0) {
        const int x = *dx;
        *dx = *dy;
        *dy = x;
    }
}

void setDrawSize(Step& t) {
    g3_swipe_state* s = t.s;
    const int blocks = t.p[G3_SWIPE_BLOCKS];
    const auto* map = static_cast<const g3_swipe_map*>(s->position_map);
    // Rounds up so that the blocks cover the whole width: 100 in 3 blocks gives (100 + 2) / 3 =
    // 34. The starts run from the middle outwards, here 34, 0 and 68.
    const int size = (map->width + (blocks > 0 ? blocks : 1) - 1) / (blocks > 0 ? blocks : 1);
    s->draw_size = size;
    const int32_t one[] = {0};
    const int32_t three[] = {size, 0, 2 * size};
    const int32_t five[] = {2 * size, size, 3 * size, 0, 4 * size};
    const int32_t* starts = blocks == 1 ? one : blocks == 3 ? three : blocks == 5 ? five : nullptr;
    if (starts == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938DFF==>%d", blocks);
    }
    for (int i = 0; starts != nullptr && i < blocks; ++i) {
        s->block_starts[i] = starts[i];
    }
    s->draw_size_pending = 0;
}

void decideDirection(Step& t) {
    g3_swipe_state* s = t.s;
    int* direction = t.call.swipe_direction;
    // A direction already set by the caller is kept. Otherwise movement is summed until
    // image_count reaches five: sums of 30 and -12 give direction 1, and a tie gives direction 2.
    if (*direction == 0) {
        s->sum_x += t.dx;
        s->sum_y += t.dy;
        if (t.c->environment->image_count >= kDirectionImages) {
            *direction = std::abs(s->sum_y) < std::abs(s->sum_x) ? kDirection1 : kDirection2;
        }
    }
    // This is the same table that t.p reads, so setDrawSize sees the new block count. The count is
    // 1 while the direction is open.
    uint8_t* p = t.c->swipe_parameters;
    p[G3_SWIPE_BLOCKS] = *direction == kDirection1   ? p[G3_SWIPE_DIRECTION1_BLOCKS]
                         : *direction == kDirection2 ? p[G3_SWIPE_DIRECTION2_BLOCKS]
                                                     : 1;
    if (*direction != 0 && s->draw_size_pending != 0) {
        setDrawSize(t);
    }
}

// True when the running position comes back within the tolerance of an earlier one.
bool positionRepeats(Step& t) {
    g3_swipe_state* s = t.s;
    const int tolerance = t.p[G3_SWIPE_HISTORY_TOLERANCE];
    if (s->history_length >= G3_SWIPE_HISTORY) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "9938NFF==>over size");
        return false;
    }
    const auto x = static_cast<int8_t>(s->position_x);
    const auto y = static_cast<int8_t>(s->position_y);
    bool redundant = false;
    // The newest tolerance + 1 entries are left out, since neighbouring positions are close
    // anyway. With a tolerance of 2 and 4 entries, only entry 0 is compared. The position is
    // recorded afterwards even if it repeats.
    for (int i = 0; s->history_length >= tolerance + 2 && i < s->history_length - (tolerance + 1);
         ++i) {
        redundant = redundant || (std::abs(s->history_x[i] - x) <= tolerance &&
                                  std::abs(s->history_y[i] - y) <= tolerance);
    }
    s->history_x[s->history_length] = x;
    s->history_y[s->history_length] = y;
    s->history_length += 1;
    return redundant;
}

bool tooFast(const Step& t) {
    // Compares tenths of weak images: with a ratio of 5, 3 weak out of 5 gives 6 and stops the
    // pass, while 5 out of 10 gives 5 and does not. A single processed image is too few to judge.
    const int ratio = t.p[G3_SWIPE_TOO_FAST_RATIO];
    return ratio != 0 && t.s->processed > 1 && ratio < t.s->weak_images * 10 / t.s->processed &&
           t.s->status != kComplete;
}

// Keep, skip, or stop a pass whose finger moves too fast; `score` is the
// quick-match score of this image.
int select(Step& t, const void* image, int score) {
    g3_swipe_state* s = t.s;
    const int limit = t.p[G3_SWIPE_MOVEMENT_LIMIT];
    // Uses the movement summed since the last kept image, so small steps add up: with a limit of
    // 10, two steps of 6 make 12 and the second image is kept.
    const bool moved = std::abs(s->moved_x) > limit || std::abs(s->moved_y) > limit;
    bool keeping = moved;
    if (t.c->mode != kBlocksMode) {
        if (score <= kWeakScore) {
            s->weak_images += 1;
            jitter(t.c, &t.dx, &t.dy);
            keeping = true;
        }
    } else if (g_opt->enrol_capacity - t.c->remaining >= s->expected_per_block) {
        keeping = false;
    } else if (score <= kWeakScore || std::abs(t.dx) > limit || std::abs(t.dy) > limit) {
        // A weak match or a jump is not trusted as an offset, so a fixed one is painted and
        // reported instead. The running sums in imageStep were updated before this and do not take
        // it.
        s->weak_images += 1;
        t.dx = kWeakOffset;
        t.dy = kWeakOffset;
        keeping = true;
    }
    if (tooFast(t)) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "9938F07==>too fast");
        s->status = G3_SWIPE_TOO_FAST;
        return redundantOrTooFast(t, G3_SWIPE_TOO_FAST);
    }
    if (!keeping) {
        s->status = G3_SWIPE_SKIPPED;
        return progress(t, G3_SWIPE_SKIPPED);
    }
    return keep(t, image);
}

// The quick-match block of the image, placed against the previous one.
int place(Step& t, const void* image, qm_features* block, int* score) {
    qm_option* option = qm_alloc_option();
    unsigned char** copy =
        clone_raw_image(static_cast<const unsigned char*>(image), t.width, t.height);
    if (option == nullptr || copy == nullptr) {
        qm_free_option(option);
        G3FreeImage(copy);
        return G3_ERR_NO_MEMORY;
    }
    qm_extract(copy[0], t.width, t.height, block, option);
    G3FreeImage(copy);
    // Without a previous block, the score and the offsets keep their starting values of -1 and 0.
    auto* previous = static_cast<qm_features*>(t.c->environment->spare);
    if (previous != nullptr) {
        qm_match_detail detail{};
        *score = qm_match(block, previous, &detail, option);
        t.dx = detail.dx;
        t.dy = detail.dy;
    }
    qm_free_option(option);
    return G3_OK;
}

int imageStep(Step& t, const void* image) {
    g3_swipe_state* s = t.s;
    g3_enroll_environment* env = t.c->environment;
    auto* block = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    int score = -1;
    const int placed = block == nullptr ? G3_ERR_NO_MEMORY : place(t, image, block, &score);
    if (placed != G3_OK) {
        KSFree(block);
        return placed;
    }
    const bool first = env->spare == nullptr;
    // The previous block is released only now because place had to read it. From here the
    // environment owns the new block, and it is the one jitter reads.
    KSFree(env->spare);
    env->spare = block;
    // The first image of a pass has nothing to be matched with, so it skips the movement tests and
    // goes straight to the append.
    if (first) {
        s->processed += 1;
        return afterKeep(t, append_image_to_buf(t.c, image, t.width, t.height));
    }
    *t.call.qm_score = score;
    orient(t.p, &t.dx, &t.dy);
    if (score <= kWeakScore) {
        s->processed += 1;
        if (s->extracted_since_jitter != 0) {
            s->extracted_since_jitter = 0;
            jitter(t.c, &t.dx, &t.dy);
        }
    } else if (t.dx == 0 && t.dy == 0) {
        *t.call.percentage = g_last_percentage;
        // A confident match without movement shows the same view again. It returns before
        // processed is raised, so a resting finger does not lower the weak share used by tooFast.
        return G3_SWIPE_SKIPPED;
    } else {
        s->processed += 1;
    }
    s->moved_x += t.dx;
    s->moved_y += t.dy;
    s->position_x += t.dx;
    s->position_y += t.dy;
    if (t.c->mode == kBlocksMode) {
        decideDirection(t);
    }
    // The order matters: positionRepeats also adds to the history, so it runs only while the check
    // is on. Each refusal raises the counter, and once that reaches the limit, repeats are let
    // through; a limit of 0 turns the check off.
    if (s->redundancy_counter < t.p[G3_SWIPE_REDUNDANCY_LIMIT] &&
        t.p[G3_SWIPE_HISTORY_TOLERANCE] != 0 && positionRepeats(t)) {
        return redundantOrTooFast(t, G3_SWIPE_REDUNDANT);
    }
    return select(t, image, score);
}

// ---- The finishing step ----

int extractKept(const Context* c, int i, g3_features** out) {
    const g3_enroll_environment* env = c->environment;
    // Cloned so that foldItem can free what it receives in both cases while the list keeps its own
    // set.
    if (c->swipe_parameters[G3_SWIPE_KEEP_FEATURES] != 0) {
        *out = g3_clone_features(env->second[i]);
        return *out != nullptr ? G3_OK : G3_ERR_NO_MEMORY;
    }
    const int extracted =
        g3_extract_image(env->images[i][0], env->image_width, env->image_height, out);
    if (extracted != G3_OK && extracted != G3_ERR_NO_MEMORY) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938L03=>Fail");
        return G3_ERR_EXTRACT;
    }
    return extracted;
}

// Adds one kept item, chaining it as well among the first items of a chain.
int foldItem(Context* c, int i, g3_enroll_environment* chain_env) {
    g3_features* features = nullptr;
    int result = extractKept(c, i, &features);
    // An item with ten points or fewer is passed over without failing the pass, matching the
    // eleven points the touch step asks for.
    if (result != G3_OK || features->point_count <= 10) {
        g3_free_features(features);
        return result;
    }
    result = duplicate_check(c, features, i);
    if (result == G3_OK) {
        int coverage = 0;
        g3_enroll_add_feature(features, c->environment, &coverage, g_opt);
        constexpr int kChainedItems = 50;
        if (chain_env != nullptr && i < kChainedItems) {
            g3_enroll_chain(features, chain_env, g_opt);
        }
    }
    g3_free_features(features);
    // Whatever code the duplicate check failed with, the pass reports an enrolled finger, and
    // foldPass stops there. Items added earlier stay in the template.
    return result == G3_OK ? G3_OK : G3_ERR_ALREADY_ENROLLED;
}

int foldPass(Context* c) {
    g3_enroll_environment* env = c->environment;
    g3_enroll_environment* chain_env = nullptr;
    if (c->swipe_parameters[G3_SWIPE_MATCH_CHECKS] != 0 &&
        (chain_env = g3_enroll_init2()) == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993815==>%d", G3_ERR_NO_MEMORY);
        return G3_ERR_NO_MEMORY;
    }
    const int items =
        c->swipe_parameters[G3_SWIPE_KEEP_FEATURES] != 0 ? env->second_count : env->image_count;
    int result = G3_OK;
    for (int i = 0; result == G3_OK && i < items; ++i) {
        result = foldItem(c, i, chain_env);
    }
    // The new chain replaces the old one only after a complete fold. Clearing chain_env->result
    // hands it to env, so the cleanup below does not free it.
    if (chain_env != nullptr && result == G3_OK &&
        c->swipe_state->status != G3_REDUNDANT_REJECTED) {
        g3_free_enroll_feature(env->swipe);
        env->swipe = chain_env->result;
        chain_env->result = nullptr;
    }
    if (chain_env != nullptr) {
        g3_free_enroll_feature(chain_env->result);
        g3_free_enroll_environment(chain_env);
    }
    return result;
}

bool passTooFast(const Context* c, int direction) {
    const g3_swipe_state* s = c->swipe_state;
    if (s->status == G3_SWIPE_TOO_FAST) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993813==>too fast");
        return true;
    }
    constexpr int kShortPass = 4;
    // A pass of up to 4 processed images that did not complete counts as too fast, unless the
    // ratio is 0. Mode 3 also accepts a short pass that painted to within one image length of the
    // map height: for height 100 and length 30, that is 70.
    if (c->swipe_parameters[G3_SWIPE_TOO_FAST_RATIO] == 0 || s->status == kComplete ||
        s->processed > kShortPass) {
        return false;
    }
    if (c->mode == kBlocksMode) {
        const auto* map = static_cast<const g3_swipe_map*>(s->position_map);
        const int along = g3_swipe_image_length(direction, c->environment->image_width,
                                                c->environment->image_height);
        if (map->painted_length >= map->height - along) {
            return false;
        }
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993814==>too fast");
    return true;
}

// Resets the counts and positions of one pass. status must survive, because foldPass and the end
// of finishStep still read it.
void clearPass(g3_swipe_state* s) {
    s->weak_images = 0;
    s->processed = 0;
    s->match_checks = 0;
    s->position_x = 0;
    s->position_y = 0;
    s->history_length = 0;
    for (int i = 0; i < G3_SWIPE_HISTORY; ++i) {
        s->history_x[i] = 0;
        s->history_y[i] = 0;
    }
}

int finishStep(Context* c, const g3_swipe_call& call) {
    g3_swipe_state* s = c->swipe_state;
    const uint8_t* p = c->swipe_parameters;
    // With no stored block, the next image is treated as the first of a new pass.
    KSFree(c->environment->spare);
    c->environment->spare = nullptr;
    constexpr int kHalfRaiseImages = 24;
    // This test and passTooFast read processed, so both have to come before clearPass.
    if (p[G3_SWIPE_HALF_RAISE] != 0 && s->processed <= kHalfRaiseImages) {
        s->half_raise = 1;
    }
    const bool too_fast = passTooFast(c, *call.swipe_direction);
    auto* map = static_cast<g3_swipe_map*>(s->position_map);
    const bool rollback =
        (too_fast && p[G3_SWIPE_ROLLBACK_TOO_FAST] == 1) ||
        (s->status == G3_REDUNDANT_REJECTED && p[G3_SWIPE_ROLLBACK_REDUNDANT] == 1);
    // A rollback returns the map, remaining and the percentage to their last saved values and
    // folds nothing; otherwise the present values become the saved ones for the next pass.
    if (rollback) {
        g3_swipe_map_restore(map);
        c->remaining = s->saved_remaining;
        g_last_percentage = s->saved_percentage;
    } else {
        g3_swipe_map_backup(map);
        s->saved_remaining = c->remaining;
        s->saved_percentage = g_last_percentage;
    }
    clearPass(s);
    int result = G3_REDUNDANT_REJECTED;
    if (!rollback) {
        result = foldPass(c);
        result = result != G3_OK ? result : (too_fast ? G3_SWIPE_TOO_FAST : G3_SWIPE_FOLDED);
    }
    g3_free_enroll_list(c->environment);
    *call.percentage = g_last_percentage;
    if (result <= G3_ERR_NO_MEMORY || s->status != kComplete) {
        return result;
    }
    *call.percentage = 100;
    g_g3_algo_api_state = G3_API_ENROLLED;
    return G3_ENROLL_COMPLETE;
}

int prepare(Context* c, const g3_swipe_call& call) {
    g3_swipe_state* s = c->swipe_state;
    const uint8_t* p = c->swipe_parameters;
    // A completed enrolment may have remaining at 0 and still needs its closing null image, hence
    // the status test.
    if (c->remaining == 0 && s->status != kComplete) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938A02==>%d %d", c->remaining, s->status);
        return G3_NOTHING_TO_TAKE;
    }
    if (c->mode == kBlocksMode && !validBlocks(p[G3_SWIPE_DIRECTION1_BLOCKS]) &&
        !validBlocks(p[G3_SWIPE_DIRECTION2_BLOCKS])) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9938AFF==>%d %d", p[G3_SWIPE_DIRECTION1_BLOCKS],
                 p[G3_SWIPE_DIRECTION2_BLOCKS]);
        return G3_NOTHING_TO_TAKE;
    }
    if (s->position_map == nullptr) {
        // The map size matters only until the map exists, which then serves later passes.
        // saved_remaining is set here so that a rollback of the first pass has a count to return
        // to.
        if (call.map_width <= 0 || call.map_height <= 0) {
            return G3_NOTHING_TO_TAKE;
        }
        s->position_map = g3_swipe_map_alloc(call.map_width, call.map_height);
        if (s->position_map == nullptr) {
            return G3_SWIPE_NO_MEMORY;
        }
        s->saved_remaining = c->remaining;
        s->expected_per_block = c->remaining;
    }
    return G3_OK;
}

}  // namespace

// Searches for a known finger at items 0, 5, 10 and so on, which limits the cost of a long pass.
// predictor_mode is 1 during the search and restored before returning.
int duplicate_check(const g3_enroll_context* c, g3_features* features, int index) {
    if (c->duplicate_flag == 0 || index % kDuplicateEvery != 0) {
        return G3_OK;
    }
    const int32_t saved = g_opt->predictor_mode;
    g_opt->predictor_mode = 1;
    const int result = g3_enroll_known_finger(features, 1, "9938D01==>Fail");
    g_opt->predictor_mode = saved;
    return result;
}

int g3_enroll_swipe_step(g3_enroll_context* c, void* image, int width, int height,
                         const g3_swipe_call& call) {
    if (call.qm_dx == nullptr || call.qm_dy == nullptr || call.qm_score == nullptr ||
        call.swipe_direction == nullptr || c->environment == nullptr) {
        return G3_ERR_NULL;
    }
    const int prepared = prepare(c, call);
    if (prepared != G3_OK) {
        return prepared;
    }
    if (image == nullptr) {
        return finishStep(c, call);
    }
    // Kept images are extracted with the size of the pass.
    g3_enroll_environment* env = c->environment;
    const bool other_size = (env->image_count > 0 || env->second_count > 0) &&
                            (width != env->image_width || height != env->image_height);
    if (width <= 0 || height <= 0 || other_size) {
        return G3_ERR_LENGTH;
    }
    env->image_width = width;
    env->image_height = height;
    *call.qm_score = -1;
    Step t{c, c->swipe_state, c->swipe_parameters, call, width, height, 0, 0};
    // The offsets are copied out even when the step fails. A score still at -1 means that no
    // comparison with a previous image was made.
    const int result = imageStep(t, image);
    *call.qm_dx = t.dx;
    *call.qm_dy = t.dy;
    return result;
}
