/*
 * Keeps a short history of matched probes for each template slot and scores new probes against it.
 * The list is a single allocation with one queue per slot, and each queue owns the feature copies
 * in its entries. Adding stores a clone, while cleaning or eviction frees it, so callers keep
 * ownership of what they pass in. The list has to be allocated before queue_match can search it.
 */
#include "algorithm/api/g3api_verify.h"

#include "algorithm/api/g3api_state.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

uint8_t g_verify_queue_alloc = 0;
uint8_t g_verify_queue_enable = 0;
g3_verify_queue* g_queue_list = nullptr;

namespace {

constexpr int kQueueHitAbove = 399;

}  // namespace

int alloc_queue_list() {
    // A repeated call keeps the existing queues and their entries.
    if (g_queue_list == nullptr) {
        g_queue_list = static_cast<g3_verify_queue*>(
            KSCAlloc(G3_MAX_LOADED_TEMPLATES, sizeof(g3_verify_queue)));
    }
    return g_queue_list != nullptr ? G3_OK : G3_ERR_BUFFER_MEMORY;
}

void clean_queue(g3_verify_queue* queue) {
    if (queue == nullptr) {
        return;
    }
    for (int i = 0; i < queue->count && i < G3_QUEUE_ENTRIES; ++i) {
        g3_free_features(queue->entries[i]);
        queue->entries[i] = nullptr;
    }
    queue->count = 0;
}

void free_queue_list() {
    for (int i = 0; g_queue_list != nullptr && i < G3_MAX_LOADED_TEMPLATES; ++i) {
        clean_queue(&g_queue_list[i]);
    }
    KSFree(g_queue_list);
    g_queue_list = nullptr;
}

int add_queue(g3_verify_queue* queue, const g3_features* features) {
    if (queue == nullptr || features == nullptr) {
        return G3_ERR_OUTPUT;
    }
    // Cloning comes before eviction, so running out of memory leaves a full queue as it was.
    g3_features* copy = g3_clone_features(features);
    if (copy == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    // With 8 entries, entry 0 is freed, entries 1 to 7 move to 0 to 6, and the count drops to 7,
    // so the copy lands at index 7.
    if (queue->count >= G3_QUEUE_ENTRIES) {
        g3_free_features(queue->entries[0]);
        for (int i = 1; i < G3_QUEUE_ENTRIES; ++i) {
            queue->entries[i - 1] = queue->entries[i];
        }
        queue->count = G3_QUEUE_ENTRIES - 1;
    }
    queue->entries[queue->count++] = copy;
    return G3_OK;
}

// Each entry is matched against a fresh copy: the matcher aligns its probe.
int queue_match(const g3_features* features, int* hit_out, int* score_out) {
    if (features == nullptr || g_queue_list == nullptr) {
        return G3_ERR_OUTPUT;
    }
    for (int q = 0; q < G3_MAX_LOADED_TEMPLATES; ++q) {
        const g3_verify_queue& queue = g_queue_list[q];
        for (int i = 0; i < queue.count && i < G3_QUEUE_ENTRIES; ++i) {
            g3_features* copy = g3_clone_features(features);
            if (copy == nullptr) {
                return G3_ERR_BUFFER_MEMORY;
            }
            int score = 0;
            const int matched = g3_match(queue.entries[i], copy, g_opt, nullptr, &score);
            g3_free_features(copy);
            // The lowest hit is 400. An entry the matcher fails on counts as a miss and the search
            // goes on.
            if (matched == G3_OK && score > kQueueHitAbove) {
                *hit_out = q;
                *score_out = score;
                return G3_OK;
            }
        }
    }
    // No hit is also G3_OK, so the caller must preset *hit_out to a value such as -1 to tell the
    // two apart.
    return G3_OK;
}
