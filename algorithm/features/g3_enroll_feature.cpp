/*
 * Allocates, clones and frees enrol features, each a single block with the head first and its
 * table of view pointers behind it. Freeing the head therefore frees the table, while the views
 * are separate sets and go first.
 */
#include "algorithm/features/g3_features.h"
#include "algorithm/platform/KernelSysLib.h"

g3_enroll_feature* g3_alloc_enroll_feature(int n) {
    if (n < 0) {
        return nullptr;
    }
    g3_enroll_feature* ef = static_cast<g3_enroll_feature*>(
        KSAlloc(sizeof(g3_enroll_feature) + static_cast<size_t>(n) * sizeof(g3_features*)));
    if (ef != nullptr) {
        ef->views = reinterpret_cast<g3_features**>(ef + 1);
    }
    return ef;
}

// A view that cannot be cloned leaves its slot null but still counts.
g3_enroll_feature* g3_clone_enroll_feature(const g3_enroll_feature* ef) {
    if (ef == nullptr) {
        return nullptr;
    }
    g3_enroll_feature* clone = g3_alloc_enroll_feature(ef->view_count);
    if (clone == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < ef->view_count; ++i) {
        // The count grows with each slot and must start at zero. The cloned views hold points but
        // no image or maps, since g3_clone_features attaches none.
        clone->views[clone->view_count++] = g3_clone_features(ef->views[i]);
    }
    return clone;
}

void g3_free_enroll_feature(g3_enroll_feature* ef) {
    if (ef == nullptr) {
        return;
    }
    for (int i = 0; i < ef->view_count; ++i) {
        g3_free_features(ef->views[i]);
    }
    KSFree(ef);
}
