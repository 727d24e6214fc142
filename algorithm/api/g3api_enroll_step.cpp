/*
 * Takes touch enrolment images one per call, adds their features to the template being built and
 * reports progress. g3api_enroll looks up the context, extracts features, optionally refuses a
 * known finger and adds the features; countStep or heightStep then charges the image to remaining
 * and works out the percentage. In mode 2, g_last_percentage carries progress from call to call.
 * g3api_enroll_ex sends swipe modes to the swipe step and the rest to g3api_enroll, while the
 * practice and append calls feed the same environment without touching remaining.
 */
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_enroll_swipe.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kFewestPoints = 11;
constexpr int kHeightMode = 2;
constexpr int kCountingPolicy = 1;
constexpr int kTemplateViewsBeforeProgress = 2;
// Limits for one step of the height-based percentage: a rise of 3 when the measure shows no gain,
// and at most 25 when it does.
constexpr int kSlowRise = 3;
constexpr int kFastestRise = 25;

using Context = g3_enroll_context;

bool touchMode(int mode) {
    return mode == 0 || mode == kHeightMode;
}

// The features of an image with enough points: 0, -1000, -1019 (logged with
// the caller's line) or -1.
int touchFeatures(const void* image, int width, int height, const char* failure,
                  g3_features** out) {
    const int extracted = g3_extract_image(image, width, height, out);
    if (extracted == G3_ERR_NO_MEMORY) {
        return extracted;
    }
    if (extracted != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", failure);
        return G3_ERR_EXTRACT;
    }
    // Ten points are refused and eleven accepted. The set is freed here, so a caller owns it only
    // after G3_OK.
    if ((*out)->point_count < kFewestPoints) {
        g3_free_features(*out);
        *out = nullptr;
        return G3_TOO_FEW_POINTS;
    }
    return G3_OK;
}

// Shared end for countStep and heightStep, reached when remaining runs out or the height
// percentage gets to 100.
int complete(int* percentage, bool tracked) {
    *percentage = 100;
    if (tracked) {
        g_last_percentage = 100;
    }
    g_g3_algo_api_state = G3_API_ENROLLED;
    return G3_ENROLL_COMPLETE;
}

// Progress by the number of images taken; `tracked` keeps the percentage for
// the next step and reports a redundant image as 0.
int countStep(Context* c, bool redundant, int* percentage, bool tracked) {
    // A rejected redundant image returns before the decrement and costs nothing; under
    // kCountingPolicy it uses up one of the remaining images like a fresh one.
    if (redundant && c->redundant_policy != kCountingPolicy) {
        *percentage = tracked ? 0 : g3_enroll_count_percentage(c);
        return G3_REDUNDANT_REJECTED;
    }
    if (redundant && c->rearm_redundant != 0) {
        c->force_redundant = 1;
    }
    if (--c->remaining <= 0) {
        return complete(percentage, tracked);
    }
    *percentage = redundant && tracked ? 0 : g3_enroll_count_percentage(c);
    // A redundant image leaves the stored percentage alone, so the 0 reported for it does not set
    // progress back at the next step.
    if (tracked && !redundant) {
        g_last_percentage = *percentage;
    }
    return redundant ? G3_ENROLL_REDUNDANT : G3_ENROLL_MORE;
}

const g3_features* largestView(const g3_enroll_feature* t) {
    const g3_features* largest = nullptr;
    for (int v = 0; t != nullptr && v < t->view_count; ++v) {
        // The strict comparison keeps the earliest view on a tie. A null or empty template yields
        // null, and the view still belongs to the template.
        if (largest == nullptr || t->views[v]->point_count > largest->point_count) {
            largest = t->views[v];
        }
    }
    return largest;
}

// How far the template has grown in height since progress started, never
// below the share of images taken.
int heightPercentage(Context* c) {
    const int floor = g3_enroll_count_percentage(c);
    const g3_features* view = largestView(c->environment->result);
    if (view == nullptr) {
        return floor;
    }
    int x_extent = 0;
    int y_extent = 0;
    g3_feature_area_length(view, &x_extent, &y_extent);
    int value = 0;
    // Capacity less remaining is the number of images charged, this one included, because
    // heightStep decrements first. At this exact count the current extent becomes the zero point,
    // and the floor is reported.
    if (g_opt->enrol_capacity - c->remaining ==
        g_opt->max_stored_views + kTemplateViewsBeforeProgress) {
        c->reference_extent = y_extent;
    } else {
        // Each swipe_step of growth is worth 10 percent: with a step of 8, a growth of 40 gives
        // 400 / 8 = 50. If the view is narrower than the threshold, that 50 becomes 45, and values
        // of 100 or more become 90.
        value = (y_extent - c->reference_extent) * 10 / c->swipe_step;
        if (x_extent < c->swipe_extent_threshold) {
            value = value < 100 ? value * 9 / 10 : 90;
        }
    }
    return value > floor ? value : floor;
}

int heightStep(Context* c, bool redundant, int* percentage) {
    if (redundant) {
        if (c->redundant_policy != kCountingPolicy) {
            *percentage = g_last_percentage;
            return G3_REDUNDANT_REJECTED;
        }
        if (c->rearm_redundant != 0) {
            c->force_redundant = 1;
        }
        if (--c->remaining <= 0) {
            return complete(percentage, true);
        }
        *percentage = g_last_percentage;
        return G3_ENROLL_REDUNDANT;
    }
    if (--c->remaining <= 0) {
        return complete(percentage, true);
    }
    const int value = heightPercentage(c);
    const int last = g_last_percentage;
    // From a last value of 40, a measure of 38 reports 43, 60 reports 60 and 80 is held to 65. The
    // percentage therefore rises with each image that is not redundant, and reaching 100 completes
    // the enrolment even if images remain.
    const int reported = value <= last
                             ? last + kSlowRise
                             : (value - last <= kFastestRise ? value : last + kFastestRise);
    g_last_percentage = reported;
    if (reported >= 100) {
        return complete(percentage, true);
    }
    *percentage = reported;
    return G3_ENROLL_MORE;
}

}  // namespace

// A mode the step does not serve, like an image too many, changes nothing.
int g3api_enroll(void* image, int width, int height, void* context, int* percentage,
                 int* coverage_out) {
    if (image == nullptr || context == nullptr || percentage == nullptr ||
        coverage_out == nullptr) {
        return G3_ERR_NULL;
    }
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::enroll, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    if (c->remaining <= 0 || !touchMode(c->mode) || c->environment == nullptr) {
        return G3_NOTHING_TO_TAKE;
    }
    g3_features* features = nullptr;
    const int taken = touchFeatures(image, width, height, "991202==>Fail", &features);
    if (taken == G3_TOO_FEW_POINTS) {
        *percentage = g_last_percentage;
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "991204==>bad image");
    }
    if (taken != G3_OK) {
        return taken;
    }
    // The known-finger search comes before the add, so a finger it reports is not put into the
    // template; the features are freed on both outcomes.
    const int duplicate =
        c->duplicate_flag != 0 ? g3_enroll_known_finger(features, 0, "991206==>Fail") : G3_OK;
    const int added = duplicate == G3_OK
                          ? g3_enroll_add_unpredicted(features, c->environment, coverage_out)
                          : duplicate;
    g3_free_features(features);
    if (duplicate != G3_OK) {
        return duplicate;
    }
    bool redundant = added == G3_ADDED_REDUNDANT;
    if (c->force_redundant != 0 && c->redundant_policy == 0) {
        c->force_redundant = 0;
        redundant = true;
    }
    // Without a result there is no view to measure. Mode 2 is then counted with tracking on, so
    // heightStep can continue from the percentage already shown.
    if (c->mode == kHeightMode && c->environment->result != nullptr) {
        return heightStep(c, redundant, percentage);
    }
    return countStep(c, redundant, percentage, c->mode == kHeightMode);
}

// The swipe modes take a null image as the end of a pass.
int g3api_enroll_ex(void* image, int width, int height, void* context, int* percentage,
                    int map_width, int map_height, int* qm_dx, int* qm_dy, int* qm_score,
                    int* swipe_direction, int* coverage_out) {
    if (context == nullptr || percentage == nullptr) {
        return G3_ERR_NULL;
    }
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::enroll_ex, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    // Tested before any image check because a null image is valid input for the swipe modes;
    // g3api_enroll refuses it for the others.
    if (g3_swipe_mode(c->mode)) {
        const g3_swipe_call call{percentage, map_width, map_height,     qm_dx,
                                 qm_dy,      qm_score,  swipe_direction};
        return g3_enroll_swipe_step(c, image, width, height, call);
    }
    return g3api_enroll(image, width, height, context, percentage, coverage_out);
}

int g3api_enroll_practice(void* image, int width, int height, void* context, int*,
                          int* coverage_out) {
    if (image == nullptr || context == nullptr || coverage_out == nullptr) {
        return G3_ERR_NULL;
    }
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::enroll_practice, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    if (c->environment == nullptr) {
        return G3_NOTHING_TO_TAKE;
    }
    g_opt->enrol_capacity += 1;
    g3_features* features = nullptr;
    const int taken = touchFeatures(image, width, height, "991302==>Fail", &features);
    if (taken != G3_OK) {
        return taken;
    }
    const int added = g3_enroll_add_feature(features, c->environment, coverage_out, g_opt);
    g3_free_features(features);
    // Mode 2 passes on what the add returned; other modes report G3_OK whatever it was.
    return c->mode == kHeightMode ? added : G3_OK;
}

int g3api_enroll_append_img(void* image, int width, int height, int* coverage_out, void* context) {
    if (image == nullptr || coverage_out == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::enroll_append_img, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    if (c->environment == nullptr) {
        return G3_NOTHING_TO_TAKE;
    }
    g3_features* features = nullptr;
    const int taken = touchFeatures(image, width, height, "995202==>Fail", &features);
    if (taken != G3_OK) {
        return taken;
    }
    g3_enroll_add_unpredicted(features, c->environment, coverage_out);
    g3_free_features(features);
    // The add's own result is not passed on, and neither remaining nor the percentage changes.
    return G3_ENROLL_MORE;
}
