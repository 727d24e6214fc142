/*
 * Creates, configures, queries and ends the context of an enrolment session. g3api_enroll_init
 * needs the Ready state and moves the API to Enrolling; g3api_enroll_uninit frees everything and
 * returns it to Ready. In between, numeric parameter ids are routed to the context, its swipe and
 * paint blocks, or the shared option record. Progress is not stored directly: it is the option
 * record's enrol_capacity minus the context's remaining count, so code that sets up a session has
 * to keep those two consistent.
 */
#include <cstring>
#include <initializer_list>

#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_bytes.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr char kMagic[2] = {'R', 'D'};
constexpr int32_t kDefaultRedundantPolicy = 100;
constexpr int32_t kDefaultSwipeStep = 13;
constexpr int32_t kDefaultExtentThreshold = 156;

using Context = g3_enroll_context;

// Also clears up after a partly failed newContext, so any of the blocks may be null. The
// environment is not released here; its owner must free it first, as g3api_enroll_uninit does.
void freeContext(Context* c) {
    if (c == nullptr) {
        return;
    }
    // The map hangs off the swipe state, so it has to go before the state block itself.
    if (c->swipe_state != nullptr) {
        KSFree(c->swipe_state->position_map);
    }
    KSFree(c->swipe_parameters);
    KSFree(c->swipe_state);
    KSFree(c->paint_parameters);
    KSFree(c->swipe_counters);
    c->magic[0] = 0;
    KSFree(c);
}

template <typename T>
T* allocBlock(size_t count, const char* failure) {
    T* block = static_cast<T*>(KSCAlloc(count, sizeof(T)));
    if (block == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", failure);
    }
    return block;
}

Context* newContext() {
    Context* c = allocBlock<Context>(1, "990902==>Fail");
    if (c == nullptr) {
        return nullptr;
    }
    // Each block is tried only if the one before it succeeded, and a skipped block is set to null.
    // Testing the last one therefore covers all four, and freeContext sees either a real block or
    // null.
    c->swipe_parameters = allocBlock<uint8_t>(G3_SWIPE_PARAMETER_BYTES, "990903==>Fail");
    c->swipe_state =
        c->swipe_parameters == nullptr ? nullptr : allocBlock<g3_swipe_state>(1, "990904==>Fail");
    c->paint_parameters = c->swipe_state == nullptr
                              ? nullptr
                              : allocBlock<int32_t>(G3_PAINT_PARAMETERS, "990905==>Fail");
    c->swipe_counters = c->paint_parameters == nullptr
                            ? nullptr
                            : allocBlock<uint8_t>(G3_SWIPE_COUNTER_BYTES, "990906==>Fail");
    if (c->swipe_counters == nullptr) {
        freeContext(c);
        return nullptr;
    }
    std::memcpy(c->magic, kMagic, sizeof(kMagic));
    // Equals the enrol_capacity that g3api_enroll_init has just stored, so a new session starts at
    // 0 images taken.
    c->remaining = g_init_max_enroll;
    c->redundant_policy = kDefaultRedundantPolicy;
    c->swipe_step = kDefaultSwipeStep;
    c->swipe_extent_threshold = kDefaultExtentThreshold;
    c->swipe_state->draw_size_pending = 1;
    c->swipe_state->status = -1;
    return c;
}

// ---- The parameter table ----

struct TouchCounts {
    int32_t count;
    int32_t step;
    int32_t threshold;
    bool secondary_pairs;
};

// Image count, step, extent threshold and secondary-pair switch for mode 2. Sensor type 18, for
// example, takes 13 images with step 8 and threshold 200; types not listed take the default row,
// whose step and threshold equal those of a new context.
TouchCounts countsOf(int sensor_type) {
    switch (sensor_type) {
        case 7:
        case 8:
        case 14:
        case 19:
        case 25:
        case 26:
            return {30, 18, 156, true};
        case 18:
            return {13, 8, 200, false};
        case 9:
        case 21:
            return {15, 17, 156, false};
        default:
            return {12, 13, 156, false};
    }
}

// Sets both sides of the progress calculation together, which puts the number of images taken back
// to 0. Calling it in mid-session therefore restarts the progress.
void setCount(Context* c, int32_t count) {
    c->remaining = count;
    g_opt->enrol_capacity = count;
}

// Mode 3 takes 50 images with one block in each direction; mode 4 takes 80 with none. The swipe
// bytes written here replace earlier settings, so single bytes must be tuned after the mode is
// chosen.
void setSwipeMode(Context* c, int mode) {
    const bool three = mode == 3;
    g_opt->template_mode = 2;
    g_opt->skip_enrol_tests = 1;
    g_opt->max_stored_views = 0;
    setCount(c, three ? 50 : 80);
    uint8_t* p = c->swipe_parameters;
    p[G3_SWIPE_DIRECTION1_BLOCKS] = three ? 1 : 0;
    p[G3_SWIPE_DIRECTION2_BLOCKS] = three ? 1 : 0;
    p[G3_SWIPE_MOVEMENT_LIMIT] = 5;
    p[G3_SWIPE_TOO_FAST_RATIO] = three ? 5 : 100;
    for (int byte : {G3_SWIPE_ROLLBACK_TOO_FAST, G3_SWIPE_MATCH_CHECKS, G3_SWIPE_HISTORY_TOLERANCE,
                     G3_SWIPE_HALF_RAISE, G3_SWIPE_COUNT_ONLY, G3_SWIPE_REDUNDANCY_LIMIT}) {
        p[byte] = 0;
    }
    p[G3_SWIPE_REDUNDANCY_THRESHOLD] = 50;
}

// Chooses the mode and the option values that go with it. Those values sit in g_opt, which is
// shared by the whole algorithm rather than held per session. Later parameter calls are checked
// against this mode, so it should be set first.
int setMode(Context* c, int32_t mode) {
    c->mode = mode;
    if (mode == 2) {
        g_opt->template_mode = 1;
        g_opt->max_stored_views = 0;
        const TouchCounts counts = countsOf(g_g3_sensor_type);
        // Only raises the switch: for sensor types without it, the value already in the option
        // record stands.
        if (counts.secondary_pairs) {
            g_opt->secondary_pairs = 1;
        }
        setCount(c, counts.count);
        c->swipe_step = counts.step;
        c->swipe_extent_threshold = counts.threshold;
    } else if (mode == 3 || mode == 4) {
        setSwipeMode(c, mode);
    } else if (mode == 5) {
        g_opt->template_mode = 9;
        g_opt->skip_enrol_tests = 1;
        g_opt->max_stored_views = 0;
        g_opt->enrol_capacity = 50;
        // Index 2, here 50, has no parameter id of its own, so it comes from this table alone.
        const int32_t painting[G3_PAINT_PARAMETERS] = {130, 2, 50, 100, 10};
        std::memcpy(c->paint_parameters, painting, sizeof(painting));
    } else {
        g_opt->skip_enrol_tests = 0;
    }
    return G3_OK;
}

// A negative count would keep the session from ever completing.
int setImageCount(Context* c, int32_t value) {
    // Zero is accepted and leaves no images remaining. The upper limit is the global maximum, not
    // the count the current mode has set.
    if (value < 0 || value > g_init_max_enroll) {
        return G3_ERR_PARAMETER;
    }
    setCount(c, value);
    return G3_OK;
}

// Modes 2, 3 and 4 fix the stored views at 0 when chosen, so a later change is refused.
int setStoredViews(Context* c, int32_t value) {
    if (c->mode == 2 || c->mode == 3 || c->mode == 4) {
        return G3_ERR_PARAMETER;
    }
    g_opt->max_stored_views = value;
    return G3_OK;
}

// Mode 3 takes any value that is not negative, mode 4 takes any value, and the other modes accept
// 0 only. The value is then cut to its low byte.
int setDirectionBlocks(Context* c, int id, int32_t value) {
    const bool refused =
        (c->mode == 3 && value < 0) || (c->mode != 3 && c->mode != 4 && value != 0);
    if (refused) {
        return G3_ERR_PARAMETER;
    }
    c->swipe_parameters[id == 1234 ? G3_SWIPE_DIRECTION1_BLOCKS : G3_SWIPE_DIRECTION2_BLOCKS] =
        static_cast<uint8_t>(value);
    return G3_OK;
}

int setSwitchByte(Context* c, int byte, int32_t value) {
    if (value != 0 && value != 1) {
        return G3_ERR_PARAMETER;
    }
    c->swipe_parameters[byte] = static_cast<uint8_t>(value);
    return G3_OK;
}

// Remaining stays within 0 and the session's image count.
int addImages(Context* c, int32_t value) {
    // Added in 64 bits so that a large value cannot overflow before clamping. With a capacity of
    // 12 and 10 remaining, adding 5 gives 12 and adding -20 gives 0.
    int64_t remaining = static_cast<int64_t>(c->remaining) + value;
    remaining = remaining > g_opt->enrol_capacity ? g_opt->enrol_capacity : remaining;
    c->remaining = static_cast<int32_t>(remaining < 0 ? 0 : remaining);
    return G3_OK;
}

int setSwipeByte(Context* c, int byte, int32_t value) {
    c->swipe_parameters[byte] = static_cast<uint8_t>(value);
    return G3_OK;
}

// Routes an id to its setting. Runs of neighbouring ids are mapped by subtraction onto the order
// of g3_swipe_byte, so renumbering that enum would silently redirect them.
int setParameter(Context* c, int id, int32_t value) {
    static const int kPaintIndex[] = {3, 4, 0, 1};  // ids 1262 to 1265
    switch (id) {
        case 1200:
            return setMode(c, value);
        case 1212:
        case 1213:
        case 1215:
            return setImageCount(c, value);
        case 1214:
            return setStoredViews(c, value);
        case 1229:
            c->redundant_policy = value;
            return G3_OK;
        case 1230:
            g_opt->redundant_offset = value;
            return G3_OK;
        case 1231:
            g_opt->redundancy_mode = value;
            return G3_OK;
        case 1232:
            g_opt->redundant_coverage = value;
            return G3_OK;
        case 1233:
            g_easy_mode_count = static_cast<uint8_t>(value);
            return G3_OK;
        case 1234:
        case 1235:
            return setDirectionBlocks(c, id, value);
        case 1236:
        case 1237:
            // 1236 lands on byte 7, the movement limit, and 1237 on byte 8, the too-fast ratio.
            return setSwipeByte(c, id - 1236 + G3_SWIPE_MOVEMENT_LIMIT, value);
        case 1238:
            return setSwitchByte(c, G3_SWIPE_KEEP_FEATURES, value);
        case 1239:
        case 1240:
        case 1241:
            return setSwipeByte(c, id - 1239, value);
        case 1242:
            return setSwitchByte(c, G3_SWIPE_ROLLBACK_TOO_FAST, value);
        case 1250:
            // Sets two things: the full value goes to rearm_redundant and its low byte to the
            // redundancy threshold. Id 1252 changes the first alone.
            c->rearm_redundant = value;
            return setSwipeByte(c, G3_SWIPE_REDUNDANCY_THRESHOLD, value);
        case 1251:
            return addImages(c, value);
        case 1252:
            c->rearm_redundant = value;
            return G3_OK;
        default:
            break;
    }
    if (id >= 1243 && id <= 1249) {
        // Covers bytes 10 to 16: 1243 is the redundant rollback, 1246 the half raise and 1249 the
        // redundancy limit.
        return setSwipeByte(c, id - 1243 + G3_SWIPE_ROLLBACK_REDUNDANT, value);
    }
    if (id >= 1262 && id <= 1265) {
        // Id 1262 writes index 3, 1263 index 4, 1264 index 0 and 1265 index 1.
        c->paint_parameters[kPaintIndex[id - 1262]] = value;
        return G3_OK;
    }
    return G3_ERR_PARAMETER;
}

int32_t swipeCounter(const Context* c, int index) {
    uint32_t value = 0;
    G3ByteReader reader(c->swipe_counters, G3_SWIPE_COUNTER_BYTES);
    // Skips the counters before the wanted one, 4 bytes each: index 3 starts at byte 12 of the 44.
    reader.take(static_cast<size_t>(index) * 4);
    reader.u32(value);
    return static_cast<int32_t>(value);
}

}  // namespace

// The null test must come first, since the mark test reads through the pointer. The state is
// tested before the marks, so a bad pointer in the wrong state reports the state error. The out
// pointer is written on success only.
int g3_enroll_context_for(g3api_call call, void* context, g3_enroll_context** out) {
    if (context == nullptr) {
        return G3_ERR_NULL;
    }
    if (g3api_check_state(call) != G3_OK) {
        return G3_ERR_STATE;
    }
    Context* c = g3_enroll_context_of(context);
    if (c == nullptr) {
        return G3_ERR_MALFORMED;
    }
    *out = c;
    return G3_OK;
}

g3_enroll_context* g3_enroll_context_of(void* context) {
    Context* c = static_cast<Context*>(context);
    return c->magic[0] == kMagic[0] && c->magic[1] == kMagic[1] ? c : nullptr;
}

// A template still held from a session that was never ended is dropped, so it
// cannot be handed out as this session's.
g3_enroll_context* g3api_enroll_init() {
    // Cleared before the state test, so even a refused call resets the last percentage.
    g_last_percentage = 0;
    if (g3api_check_state(g3api_call::enroll_init) != G3_OK || g_opt == nullptr) {
        return nullptr;
    }
    KSFree(g_return_enrolltemplate);
    g_return_enrolltemplate = nullptr;
    g_opt->enrol_capacity = g_init_max_enroll;
    Context* c = newContext();
    if (c == nullptr) {
        return nullptr;
    }
    // The environment is built from g_opt after the capacity has been set. If it fails, the
    // context is released and the API state stays as it was.
    c->environment = g3_enroll_init(g_opt);
    if (c->environment == nullptr) {
        freeContext(c);
        return nullptr;
    }
    // The counter restarts with each session, so parameter 1233 has to be set after this call.
    g_easy_mode_count = 0;
    // Changed only once everything has been allocated, so a null return never leaves the API in
    // the Enrolling state.
    g_g3_algo_api_state = G3_API_ENROLLING;
    return c;
}

int g3api_set_enroll_context(void* context, int id, int value) {
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::set_enroll_context, context, &c);
    return checked != G3_OK ? checked : setParameter(c, id, value);
}

int g3api_get_enroll_context(void* context, int id, int* value_out) {
    if (context == nullptr || value_out == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::get_enroll_context, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    switch (id) {
        case 1214:
            *value_out = g_opt->max_stored_views;
            return G3_OK;
        case 1215:
            *value_out = g_opt->enrol_capacity;
            return G3_OK;
        case 1231:
            *value_out = g_opt->redundancy_mode;
            return G3_OK;
        case 1232:
            *value_out = g_opt->redundant_coverage;
            return G3_OK;
        case 1254:
        case 1256:
            *value_out = g_opt->enrol_capacity - c->remaining;
            return G3_OK;
        case 1257:
            *value_out = c->environment != nullptr ? c->environment->image_count : 0;
            return G3_OK;
        case 1258:
        case 1259:
        case 1260:
        case 1261:
            *value_out = swipeCounter(c, id - 1258);
            return G3_OK;
        default:
            return G3_ERR_PARAMETER;
    }
}

int g3api_enroll_uninit(void* context) {
    g_last_percentage = 0;
    Context* c = nullptr;
    const int checked = g3_enroll_context_for(g3api_call::enroll_uninit, context, &c);
    if (checked != G3_OK) {
        return checked;
    }
    // Ends the life of the packed template; a pointer to it obtained during the session must not
    // be used afterwards.
    KSFree(g_return_enrolltemplate);
    g_return_enrolltemplate = nullptr;
    g_g3_algo_api_state = G3_API_READY;
    if (c->environment != nullptr) {
        // The result is reached through the environment, so it has to be freed first.
        g3_free_enroll_feature(c->environment->result);
        g3_free_enroll_environment(c->environment);
        c->environment = nullptr;
    }
    // A session that raised this flag also empties the enrol database as it ends.
    if (c->duplicate_flag != 0) {
        g3api_clear_enroll_db();
        c->duplicate_flag = 0;
    }
    freeContext(c);
    return G3_OK;
}
