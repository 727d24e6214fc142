#include "algorithm/features/g3_features.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/platform/g3_result.h"

// A copy of a feature set joins a template's views, the template made on first use;
// a full template takes no more views.

namespace {

using Clone = g3_features* (*)(const g3_features*);

int append(g3_enroll_feature** enrolled, const g3_features* features, Clone clone) {
    if (enrolled == nullptr || features == nullptr) {
        return G3_ERR_NULL;
    }
    if (*enrolled == nullptr) {
        *enrolled = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
        if (*enrolled == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
    }
    g3_enroll_feature* ef = *enrolled;
    if (ef->view_count < G3_MAX_STORED_VIEWS) {
        g3_features* copy = clone(features);
        if (copy != nullptr) {
            ef->views[ef->view_count++] = copy;
        }
    }
    return G3_OK;
}

}  // namespace

int g3_append_feature(g3_enroll_feature** enrolled, const g3_features* features) {
    return append(enrolled, features, g3_clone_features);
}

int g3_append_feature_plus(g3_enroll_feature** enrolled, const g3_features* features) {
    return append(enrolled, features, g3_clone_features_plus);
}
