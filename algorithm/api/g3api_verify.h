#ifndef ALGORITHM_API_G3API_VERIFY_H
#define ALGORITHM_API_G3API_VERIFY_H

#include <cstdint>

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/features/g3_features.h"

// A verification session: up to five enrol templates loaded, one verify template
// matched against them in the learned order, a matched template learning from it.

enum : int {
    G3_QUEUE_ENTRIES = 8,
    // Room the module API gives a learned template; a larger one is not handed out.
    G3_LEARNED_TEMPLATE_CAPACITY = G3_ENROLL_TEMPLATE_MAX,
};

int g3api_verify_init(_verify_init_* record);
int g3api_verify(_verify_info_* record);
int g3api_verify_uninit();
// Unloads the templates in use.
void g3api_clear_enroll_db();
// Moves a slot to the front of the first `count` entries of the order.
void SortMatchingIndex(int* order, int count, int slot);

// The template loaded in the slot at a position of the matching order, with the
// slot in *slot_out; null when the position names no slot in use, or a slot in
// use whose template did not load (logged with `empty_log`).
g3_enroll_feature* g3_loaded_at(int position, int* slot_out, const char* empty_log);

// Matches the features against one loaded template as a verification does: the
// score, after the wet-finger and normalisation rules, and with learning allowed
// the template learns when the policy lets it. 0, -1009 without memory for the
// match list, the matcher's code, or a failure of learning.
int g3_verify_one_finger(g3_features* features, g3_enroll_feature* enrolled, int* learned_out,
                         int learning_allowed, int* score_out);

// Recent touches that matched a slot, kept per slot while the queue is on.
struct g3_verify_queue {
    int32_t count;
    g3_features* entries[G3_QUEUE_ENTRIES];  // oldest first
};

extern uint8_t g_verify_queue_alloc;   // the queue may be used
extern uint8_t g_verify_queue_enable;  // the queue is in use
extern g3_verify_queue* g_queue_list;  // one queue a slot

int alloc_queue_list();
void free_queue_list();
void clean_queue(g3_verify_queue* queue);
// Keeps a copy of the features, dropping the oldest entry of a full queue.
int add_queue(g3_verify_queue* queue, const g3_features* features);
// The first queue entry, queue by queue and oldest first, that scores above 399
// against the features; no hit leaves both outputs alone.
int queue_match(const g3_features* features, int* hit_out, int* score_out);

#endif
