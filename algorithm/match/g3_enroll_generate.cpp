/*
 * Feeds an enrolment environment from raw images or from ready feature sets. Both routes end in
 * g3_enroll_add_feature; the image route extracts the features first and keeps a clone of the
 * image beside the view, while the list route also creates the environment and finishes it into a
 * template.
 */
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_extract_info.h"
#include "algorithm/platform/g3_result.h"

// Enrolment straight from images or from a list of feature sets, for callers
// outside the entry points.

int g3_enroll_add_image(unsigned char** image, int width, int height, g3_enroll_environment* env,
                        int* coverage_out, const g3_option* option) {
    if (image == nullptr || env == nullptr || option == nullptr) {
        return G3_ERR_NULL;
    }
    g3_features* features = nullptr;
    const int extracted = g3_extract(image, width, height, &features, option);
    if (extracted != G3_OK) {
        return extracted;
    }
    const int k = env->view_count;
    // The slot is the view count before the add. If the add does not raise that count, the next
    // image lands in the same slot, so the old image is freed first and image_count grows only
    // when k + 1 exceeds it.
    if (env->images != nullptr && k >= 0 && k < env->capacity) {
        G3FreeImage(env->images[k]);
        env->images[k] = g3_clone_image(image, width, height);
        env->image_count = k + 1 > env->image_count ? k + 1 : env->image_count;
    }
    env->image_width = width;
    env->image_height = height;
    const int result = g3_enroll_add_feature(features, env, coverage_out, option);
    g3_free_features(features);
    return result;
}

g3_enroll_feature* g3_enroll_generate(const g3_enroll_feature* sets, int* coverage_out,
                                      const g3_option* option) {
    if (sets == nullptr || option == nullptr) {
        return nullptr;
    }
    g3_enroll_environment* env = g3_enroll_init(option);
    if (env == nullptr) {
        return nullptr;
    }
    // The result of each add is not examined, so one refused set does not stop the others.
    // g3_enroll_final then frees env on success and on failure alike.
    for (int i = 0; i < sets->view_count; ++i) {
        if (sets->views[i] != nullptr) {
            g3_enroll_add_feature(sets->views[i], env, coverage_out, option);
        }
    }
    return g3_enroll_final(env, option);
}
