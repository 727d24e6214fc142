/*
 * Enrols a finger from swipes: frames come in one call at a time, and a call with a null image
 * means the finger has lifted. While it is down, framePhase keeps the frames that moved enough
 * since the last kept one and adds up the travel. On lifting, fingerOff turns the kept frames into
 * template views, scores the swipe and clears it for the next. The counters live as raw words in
 * the enrolment context; swipe_phase copies them out, works on the copy and stores it back.
 * Reaching 100 percent moves the API to the enrolled state.
 */
#include "algorithm/api/g3api_swipe_touch.h"

#include <cstdlib>
#include <cstring>

#include "algorithm/api/g3api_enroll_swipe.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/platform/roro_hash.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// A factor in 1024ths, about 1.4.
constexpr int kScale = 1434;
constexpr int kWeakTravel = 5;
// The most one swipe can earn. Three full swipes reach 102, which ends the enrolment.
constexpr int kFullStep = 34;
constexpr int kSingleFrameStep = 4;
constexpr int kRedundantAbove = 19;
constexpr int kFewestPoints = 11;

using Context = g3_enroll_context;
using State = g3_swipe_touch_state;
using Config = g3_swipe_touch_config;

// The parameters sit in the context as plain words; copying them into the struct gives a typed
// view for this call.
Config configOf(const Context* c) {
    Config config{};
    std::memcpy(&config, c->paint_parameters, sizeof(config));
    return config;
}

State loadState(const Context* c) {
    State s{};
    std::memcpy(&s, c->swipe_counters, sizeof(s));
    return s;
}

// Changes to a loaded state are lost unless they are written back here, since loadState returns a
// copy.
void storeState(Context* c, const State& s) {
    std::memcpy(c->swipe_counters, &s, sizeof(s));
}

// Rounds to the nearest whole number: 57 * 1434 + 512 = 82250, and shifting by 10 bits gives 80.
int scaled(int length) {
    return (length * kScale + 512) >> 10;
}

// ---- Frames ----

bool swipe_phase_append_image(Context* c, const void* image, int width, int height, State& s) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997201==>");
    g3_enroll_environment* env = c->environment;
    unsigned char** copy = clone_raw_image(static_cast<const unsigned char*>(image), width, height);
    if (copy == nullptr) {
        return false;
    }
    // There is no bound check here; framePhase has compared image_count with the capacity before
    // calling.
    env->images[env->image_count++] = copy;
    // One size is stored for the whole set of frames, which is why g3api_swipe_touch_enroll
    // refuses a frame of another size.
    env->image_width = width;
    env->image_height = height;
    s.frame_count += 1;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9972FF==>%d", env->image_count);
    return true;
}

void calculate_offset(State& s, const Config& config) {
    // A score below the threshold makes the measured offset unreliable, so a fixed 5 goes to both
    // axes. Otherwise y counts in full and x at a quarter: offsets of 12 and -8 add 3 to x_travel
    // and 8 to y_travel.
    if (s.score < config.still_threshold) {
        s.x_travel += kWeakTravel;
        s.y_travel += kWeakTravel;
    } else {
        s.y_travel += std::abs(s.y_offset);
        s.x_travel += std::abs(s.x_offset) >> 2;
    }
}

void reset_swipe_phase_data(Context* c, State& s) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997601==>");
    // Only the counters of one swipe are cleared; progress, progress_before and total_frames carry
    // over to the next swipe.
    s.frame_count = 0;
    s.x_travel = 0;
    s.y_travel = 0;
    KSFree(c->environment->spare);
    // With no earlier features left, the first frame of the next swipe is kept without a
    // comparison.
    c->environment->spare = nullptr;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9976FF==>");
}

// The quick-match set of the frame, resampled and normalised.
int frameBlock(const void* image, int width, int height, qm_features** out) {
    unsigned char** frame = img_util::resample_image(static_cast<const unsigned char*>(image),
                                                     width, height, scaled(width), scaled(height));
    if (frame == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    const int w = scaled(width);
    const int h = scaled(height);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997702==>%d %d %d %d", width, height, w, h);
    const int normalised =
        img_util::moving_normalize(frame, w, h, g_opt->normalize_mean_window,
                                   g_opt->normalize_var_window, g_opt->normalize_var_offset);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997703==>%d %d %d %d", G3_SWIPE_FRAME_ADDED,
             g_opt->normalize_mean_window, g_opt->normalize_var_window,
             g_opt->normalize_var_offset);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997703a==>%d", hash_value(frame[0], w * h));
    qm_option* option = qm_alloc_option();
    *out = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    int result = normalised;
    // A failed normalisation keeps its own code; running out of memory is reported just when the
    // step before went well.
    if (result == G3_OK && (option == nullptr || *out == nullptr)) {
        result = G3_ERR_BUFFER_MEMORY;
    }
    if (result == G3_OK) {
        option->smooth_kind = 1;
        qm_extract(frame[0], w, h, *out, option);
    } else {
        // On failure the caller gets a null pointer and has nothing to free.
        KSFree(*out);
        *out = nullptr;
    }
    // The work buffers are released on both paths, which is why the errors above are collected in
    // result and not returned at once.
    qm_free_option(option);
    G3FreeImage(frame);
    return result;
}

int framePhase(Context* c, const void* image, int width, int height, State& s,
               const Config& config) {
    g3_enroll_environment* env = c->environment;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997701==>%d %d %d %d", width, height, s.frame_count,
             config.frame_limit);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997701a==>%d", hash_value(image, width * height));
    // Tested before any features are made, so frames beyond the limit cost no extraction.
    if (s.frame_count >= config.frame_limit || env->image_count >= env->capacity) {
        return G3_SWIPE_FRAME_NOT_ADDED;
    }
    qm_features* block = nullptr;
    const int made = frameBlock(image, width, height, &block);
    if (made != G3_OK) {
        return made;
    }
    // The features of the last kept frame, not of the last one seen. Slow movement therefore adds
    // up: with a still_offset of 3 and steps of 2, the next frame is dropped at 2 and the one
    // after it is kept at 4.
    auto* previous = static_cast<qm_features*>(env->spare);
    if (previous == nullptr) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997707==>");
    } else {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997704==>");
        qm_match_detail detail{};
        s.score = qm_match(block, previous, &detail, nullptr);
        s.x_offset = detail.dx;
        s.y_offset = detail.dy;
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997705==>%d %d %d %d %d", s.score, s.x_offset, s.y_offset,
                 config.still_threshold, config.still_offset);
        // A frame is dropped as still only if it matches well and both offsets are small. A poor
        // match is kept whatever its offsets say.
        if (s.score > config.still_threshold && std::abs(s.x_offset) <= config.still_offset &&
            std::abs(s.y_offset) <= config.still_offset) {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "997706==>non add");
            KSFree(block);
            return G3_SWIPE_FRAME_NOT_ADDED;
        }
    }
    // The image is stored before the features are swapped, so on failure spare still belongs to
    // the last kept frame.
    if (!swipe_phase_append_image(c, image, width, height, s)) {
        KSFree(block);
        return G3_ERR_BUFFER_MEMORY;
    }
    KSFree(env->spare);
    env->spare = block;
    // The old features are already freed here, so previous may be tested against null but not
    // read. The first frame adds no travel, as it has nothing to be measured from.
    if (previous != nullptr) {
        calculate_offset(s, config);
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997708==>%d %d %d", s.frame_count, s.x_travel, s.y_travel);
    return G3_SWIPE_FRAME_ADDED;
}

// ---- Enrolling a swipe ----

// The features of kept frame i: 0, -1 for too few points, or a failure.
int frameFeatures(const Context* c, int i, g3_features** out, const char* image_log,
                  const char* extract_log) {
    const g3_enroll_environment* env = c->environment;
    if (env->images[i] == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", image_log);
        return G3_ERR_BUFFER_MEMORY;
    }
    const int extracted =
        g3_extract_image(env->images[i][0], env->image_width, env->image_height, out);
    if (extracted != G3_OK) {
        // The caller's text is used as the format and must take exactly one integer.
        ALGO_LOG(ALGO_LOG_ERROR, kTag, extract_log, extracted);
        return extracted == G3_ERR_NO_MEMORY ? G3_ERR_BUFFER_MEMORY : G3_ERR_EXTRACT;
    }
    // 10 points are too few, 11 are enough. The features are freed here, so a caller can skip the
    // frame without cleaning up; on success the caller must free them.
    if ((*out)->point_count < kFewestPoints) {
        g3_free_features(*out);
        *out = nullptr;
        return G3_TOO_FEW_POINTS;
    }
    return G3_OK;
}

// The path for a swipe that finds no template yet: frames go straight into the environment, one by
// one. Frames with too few points are skipped, while an extraction failure or a failed duplicate
// check ends the loop.
int swipe_phase_enroll_image(Context* c) {
    const int frames = c->environment->image_count;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997301==>%d", frames);
    for (int i = 0; i < frames; ++i) {
        g3_features* features = nullptr;
        const int taken = frameFeatures(c, i, &features, "997302==>", "997303==>%d");
        if (taken == G3_TOO_FEW_POINTS) {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "997305==>bad image");
            continue;
        }
        if (taken != G3_OK) {
            return taken;
        }
        if (duplicate_check(c, features, i) != G3_OK) {
            g3_free_features(features);
            return G3_ERR_ALREADY_ENROLLED;
        }
        int progress = 0;
        const int added = g3_enroll_add_unpredicted(features, c->environment, &progress);
        g3_free_features(features);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997306==>%d %d %d", i, frames, added);
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9973FF==>");
    return G3_SWIPE_ENROLLED;
}

// The swipe's frames as the views of a new enrol feature.
int swipeViews(Context* c, g3_enroll_feature** swipe) {
    // The views are gathered in a separate feature, so a frame that fails here leaves the
    // enrolment's own template as it was.
    for (int i = 0; i < c->environment->image_count; ++i) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997404==>%d %d", i, c->environment->image_count);
        g3_features* features = nullptr;
        const int taken = frameFeatures(c, i, &features, "997405==>", "997406==>%d");
        if (taken == G3_TOO_FEW_POINTS) {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "997408==>bad image");
            continue;
        }
        if (taken != G3_OK) {
            return taken;
        }
        // The duplicate check, the append and the fusion each run only if the step before
        // succeeded, and the shared result lets the features be freed in one place below.
        int result = duplicate_check(c, features, i) != G3_OK ? G3_ERR_ALREADY_ENROLLED : G3_OK;
        if (result == G3_OK && g3_append_feature_plus(swipe, features) != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "997410==>");
            result = G3_ERR_NO_MEMORY;
        }
        if (result == G3_OK && g3_enroll_fusion_v2(*swipe, g_opt) != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "997409==>");
            result = G3_ERR_NO_MEMORY;
        }
        g3_free_features(features);
        if (result != G3_OK) {
            return result;
        }
    }
    return G3_OK;
}

int swipe_phase_enroll_image_v2(Context* c, int* redundancy) {
    g3_enroll_environment* env = c->environment;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997401==>%d %d", env->image_count,
             env->result != nullptr ? env->result->view_count : 0);
    *redundancy = 0;
    // Without a template there is nothing to compare with, so the redundancy stays 0.
    if (env->result == nullptr) {
        const int first = swipe_phase_enroll_image(c);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997402==>%d", first);
        return first;
    }
    g3_enroll_feature* swipe = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
    if (swipe == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "997403==>");
        return G3_ERR_BUFFER_MEMORY;
    }
    int result = swipeViews(c, &swipe);
    if (result == G3_OK) {
        // The option record is shared with the rest of the library, so the predictor is switched
        // off for this comparison alone and its old mode put back right after.
        const int32_t saved = g_opt->predictor_mode;
        g_opt->predictor_mode = 0;
        *redundancy =
            compare_enroll_redundant(env->result, swipe, nullptr, g_opt, nullptr, nullptr);
        g_opt->predictor_mode = saved;
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997411==>%d", *redundancy);
    }
    // This must follow the comparison above, or the swipe would be measured against its own views.
    // The loop stops at the first failure.
    for (int v = 0; result == G3_OK && v < swipe->view_count; ++v) {
        if (g3_append_feature_plus(&env->result, swipe->views[v]) != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "997413==>");
            result = G3_ERR_NO_MEMORY;
        } else if (g3_enroll_fusion_v2(env->result, g_opt) != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "997412==>");
            result = G3_ERR_NO_MEMORY;
        }
    }
    if (result == G3_OK) {
        // A redundancy of 20 or more marks the swipe as redundant, and scoreSwipe then cuts its
        // gain.
        result = *redundancy > kRedundantAbove ? G3_SWIPE_ENROLLED_REDUNDANT : G3_SWIPE_ENROLLED;
    }
    g3_free_enroll_feature(swipe);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9974FF==>%d", result);
    return result;
}

// The progress a finished swipe earns.
int scoreSwipe(int result, State& s, const Config& config, int travel) {
    const int n = s.frame_count;
    const int m = s.progress_before;
    // The step is the share of a full swipe: a travel of 100 on a scale of 200 gives 100 * 34 /
    // 200 = 17. A scale of 0 or less gives no step and avoids the division.
    const int step = config.travel_scale > 0 ? travel * kFullStep / config.travel_scale : 0;
    // A short swipe still earns its travel step, but its code replaces the enrolled or redundant
    // one, so redundancy does not lower it.
    if (n >= 2 && n <= config.short_swipe_limit) {
        result = G3_SWIPE_SHORT;
        s.progress = m + step;
    } else if (n == 1) {
        // A single frame has no travel to measure, so it earns a fixed 4.
        s.progress = m + kSingleFrameStep;
    } else if (result == G3_SWIPE_ENROLLED_REDUNDANT) {
        // With a step of 17 and a redundancy of 30, the gain is 17 * 70 / 100 = 11, rounded down.
        s.progress = m + step * (100 - s.redundancy) / 100;
    } else {
        s.progress = m + step;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997712==>%d %d %d", result, n, config.short_swipe_limit);
    // Progress is held at 100, and completion overrides the code chosen above.
    if (s.progress > 99) {
        s.progress = 100;
        result = G3_ENROLL_COMPLETE;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997713==>%d %d %d", result, s.progress, m);
    s.total_frames += n;
    // Becomes the base to which the next swipe adds its step.
    s.progress_before = s.progress;
    return result;
}

// A failed swipe drops its frames like a finished one, so the next swipe
// starts clean.
int fingerOff(Context* c, State& s, const Config& config) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997709==>finger off");
    // The axis with more travel counts, capped at the scale, so the step in scoreSwipe cannot
    // exceed 34.
    const int larger =
        std::abs(s.x_travel) > std::abs(s.y_travel) ? std::abs(s.x_travel) : std::abs(s.y_travel);
    const int travel = larger < config.travel_scale ? larger : config.travel_scale;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997710==>%d %d %d", s.x_travel, s.y_travel, travel);
    int result = swipe_phase_enroll_image_v2(c, &s.redundancy);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997711==>%d %d", result, s.redundancy);
    // A negative result earns no progress and is passed on after the cleanup.
    if (result >= 0) {
        result = scoreSwipe(result, s, config, travel);
    }
    // Must come after scoring, which still needs frame_count.
    reset_swipe_phase_data(c, s);
    g3_free_enroll_list(c->environment);
    return result;
}

}  // namespace

// Returns the match value per point of b's first view, lowered for large point counts. Both
// outputs are optional and are written even when the result is 0.
int compare_enroll_redundant(g3_enroll_feature* a, g3_enroll_feature* b, g3_match_detail_list* list,
                             const g3_option* option, int* value_out, int* points_out) {
    int value = 0;
    g3_compare_enroll(a, b, list, option, &value, 1);
    const int n =
        b != nullptr && b->view_count > 0 && b->views[0] != nullptr ? b->views[0]->point_count : 0;
    if (points_out != nullptr) {
        *points_out = n;
    }
    if (value_out != nullptr) {
        *value_out = value;
    }
    // A missing or empty first view would otherwise mean a division by zero.
    if (n < 1) {
        return 0;
    }
    const int r = value / n;
    // The discount grows by 1 per 1000 points and stops at 5: a value of 24000 over 3000 points
    // gives 8 - 3 = 5. As r is at least 5 here, the result cannot turn negative.
    if (n > 1000 && r >= 5) {
        return n < 6000 ? r - n / 1000 : r - 5;
    }
    return r;
}

int swipe_phase(const void* image, int width, int height, g3_enroll_context* c) {
    const Config config = configOf(c);
    State s = loadState(c);
    // Both paths change the same state copy, which is stored afterwards even if they fail, so
    // cleared counters are not lost.
    const int result =
        image != nullptr ? framePhase(c, image, width, height, s, config) : fingerOff(c, s, config);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9977FF==>%d %d", result, s.total_frames);
    storeState(c, s);
    return result;
}

// Frames of another size than the swipe's first are refused: the kept frames
// are extracted with one size.
int g3api_swipe_touch_enroll(void* image, int width, int height, void* context) {
    if (context == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997901==>%d %d", width, height);
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::swipe_touch_enroll, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997902==>");
    g3_enroll_environment* env = c->environment;
    if (env == nullptr || env->images == nullptr) {
        return G3_NOTHING_TO_TAKE;
    }
    // The size is compared only once a frame is held, so the first frame of a swipe sets it.
    const bool other_size =
        env->image_count > 0 && (width != env->image_width || height != env->image_height);
    // A null image skips these tests, so the finger-off call may pass any width and height.
    if (image != nullptr && (width <= 0 || height <= 0 || other_size)) {
        return G3_ERR_LENGTH;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997903==>%d", loadState(c).progress);
    const int result = swipe_phase(image, width, height, c);
    if (result == G3_ENROLL_COMPLETE) {
        // The guard table allows swipe calls only while enrolling, so this closes the enrolment to
        // more swipes and opens g3api_call::get_enroll_template.
        g_g3_algo_api_state = G3_API_ENROLLED;
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997904==>");
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9979FF==>%d", result);
    return result;
}
