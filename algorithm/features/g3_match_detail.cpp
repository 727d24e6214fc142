/*
 * Allocates and releases the buffers that hold match results: a detail with three parallel arrays,
 * and a list with one detail pointer and one feature set pointer per view. A detail is filled into
 * a struct the caller supplies, while a list comes back as a new block. Freeing a list also frees
 * the details and sets it points to.
 */
#include "algorithm/features/g3_features.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// An empty detail still gets arrays (of one slot), so that a null array always
// means a failed or freed detail.
int g3_alloc_match_detail(g3_match_detail* detail, int n) {
    if (detail == nullptr) {
        return G3_ERR_NULL;
    }
    if (n < 0) {
        return G3_ERR_LENGTH;
    }
    detail->pair_count = 0;
    detail->score = 0;
    detail->rotation = 0;
    detail->offset_x = 0;
    detail->offset_y = 0;
    detail->reused_score = 0;
    detail->reused_pairs = 0;
    detail->adjusted_score = 0;
    const size_t slots = n > 0 ? static_cast<size_t>(n) : 1;
    detail->distances = static_cast<int32_t*>(KSCAlloc(slots, sizeof(int32_t)));
    detail->ref_points =
        static_cast<g3_feature_point**>(KSCAlloc(slots, sizeof(g3_feature_point*)));
    detail->probe_points =
        static_cast<g3_feature_point**>(KSCAlloc(slots, sizeof(g3_feature_point*)));
    if (detail->distances == nullptr || detail->ref_points == nullptr ||
        detail->probe_points == nullptr) {
        // All three pointers are assigned before the test, so the free finds either a block or
        // null in each and leaves the detail with null arrays.
        g3_free_match_detail(detail);
        return G3_ERR_NO_MEMORY;
    }
    return 0;
}

// Releases the three arrays but neither the struct itself nor the points that the pointer arrays
// refer to.
void g3_free_match_detail(g3_match_detail* detail) {
    if (detail == nullptr) {
        return;
    }
    KSFree(detail->distances);
    KSFree(detail->ref_points);
    KSFree(detail->probe_points);
    detail->distances = nullptr;
    detail->ref_points = nullptr;
    detail->probe_points = nullptr;
}

// Header, detail pointers and set pointers share one block, so a single KSFree releases them. With
// n = 2 and 8-byte pointers, 32 bytes follow the header: two detail pointers, then two set
// pointers.
g3_match_detail_list* g3_alloc_match_detail_list(int n) {
    if (n < 0) {
        return nullptr;
    }
    const size_t count = static_cast<size_t>(n);
    // Cleared, so that a list the matcher left early can still be freed.
    g3_match_detail_list* list = static_cast<g3_match_detail_list*>(KSCAlloc(
        1,
        sizeof(g3_match_detail_list) + count * (sizeof(g3_match_detail*) + sizeof(g3_features*))));
    if (list != nullptr) {
        list->view_count = n;
        list->details = reinterpret_cast<g3_match_detail**>(list + 1);
        list->sets = reinterpret_cast<g3_features**>(list->details + count);
    }
    return list;
}

void g3_free_match_detail_list(g3_match_detail_list* list) {
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->view_count; ++i) {
        g3_free_features(list->sets[i]);
        if (list->details[i] != nullptr) {
            // The arrays go first, because their addresses are stored in the struct that the next
            // line frees.
            g3_free_match_detail(list->details[i]);
            KSFree(list->details[i]);
        }
    }
    KSFree(list);
}
