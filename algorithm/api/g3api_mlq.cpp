/*
 * Measures a probe by matching it against built-in reference images, and switches the option
 * record into and out of the super-resolution and wet-to-normal modes. A matching call extracts
 * the probe, adds a batch of references and then matches against all that the state has counted so
 * far. The reference features sit in one table shared by every state, while each state keeps its
 * own count and scores. A slot may therefore be filled already by another state, or be empty after
 * another state's release. Matching needs the option record, so initialization comes first.
 */
#include "algorithm/api/g3api_mlq.h"

#include <cstring>

#include "algorithm/api/g3api_state.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

g3_features** g_qfeat = nullptr;

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// 108 x 21 = 2268 bytes, the amount read from the caller's probe.
constexpr size_t kImageBytes = G3_MLQ_WIDTH * G3_MLQ_HEIGHT;
constexpr int kSuperWidth = 151;
constexpr int kSuperHeight = 38;
constexpr int kSuperScale = 1330;

// The slots have to start out null, since extractReference takes any other value for a finished
// extraction.
g3_features** newTable() {
    return static_cast<g3_features**>(KSCAlloc(G3_MLQ_REFERENCES, sizeof(g3_features*)));
}

// Reference `index` extracted into its slot of the table, unless another state
// extracted it already.
int extractReference(int index, unsigned char** work) {
    if (g_qfeat[index] != nullptr) {
        return G3_OK;
    }
    // Every pixel of the work image is overwritten, which is why one buffer can serve for all
    // references in turn.
    mlq_reference_image(index, work[0]);
    return g3_extract(work, G3_MLQ_WIDTH, G3_MLQ_HEIGHT, &g_qfeat[index], g_opt);
}

// Callers check first that the table exists, because its slots are read here. Resetting the
// pointer lets the next init make a new table.
void releaseTable() {
    for (int i = 0; i < G3_MLQ_REFERENCES; ++i) {
        g3_free_features(g_qfeat[i]);
    }
    KSFree(g_qfeat);
    g_qfeat = nullptr;
}

// Up to five more references (the last four at once); the count grows by each.
int extendReferences(g3_mlq_state* state, unsigned char** work) {
    const int c = state->reference_count;
    // From an empty state the count goes 0, 5, 10, 15, 20, 25 and then 29, as 25 is not below 25
    // and leaves 29 - 25 = 4. At 29 the batch is 0 and the call only matches.
    const int n = c < G3_MLQ_REFERENCES - 4 ? G3_MLQ_BATCH : G3_MLQ_REFERENCES - c;
    for (int k = 0; k < n && state->reference_count < G3_MLQ_REFERENCES; ++k) {
        const int extracted = extractReference(state->reference_count, work);
        if (extracted != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "996305==>Extract Fail %d", extracted);
            // The slot is emptied and the count not raised, so the next call tries this same
            // reference again. Those extracted before it stay counted.
            g3_free_features(g_qfeat[state->reference_count]);
            g_qfeat[state->reference_count] = nullptr;
            return extracted;
        }
        ++state->reference_count;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996306==>%d", state->reference_count);
    return G3_OK;
}

// A reference the table lost (released by another state) stays not matched.
int matchReferences(g3_mlq_state* state, const g3_features* probe) {
    // Starts at 0 on each call, because the scores of earlier references belong to the previous
    // probe.
    for (int j = 0; j < state->reference_count; ++j) {
        if (g_qfeat[j] == nullptr) {
            state->scores[j] = -1;
            continue;
        }
        // Each match gets its own copy, so nothing that g3_match changes in the probe can carry
        // over to the next reference.
        g3_features* copy = g3_clone_features(probe);
        if (copy == nullptr) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "996307==>Fail");
            return G3_ERR_BUFFER_MEMORY;
        }
        g3_match_detail detail{};
        int score = 0;
        g3_match(g_qfeat[j], copy, g_opt, &detail, &score);
        state->scores[j] = score;
        state->offsets_x[j] = detail.offset_x;
        state->offsets_y[j] = detail.offset_y;
        state->rotations[j] = detail.rotation;
        // The offsets and the rotation have to be read before this release.
        g3_free_match_detail(&detail);
        g3_free_features(copy);
    }
    return G3_OK;
}

}  // namespace

g3_mlq_state* g3api_mlq_init() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996201==>");
    g3_mlq_state* state = static_cast<g3_mlq_state*>(KSCAlloc(1, sizeof(g3_mlq_state)));
    if (state == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "996202==>Fail");
        return nullptr;
    }
    for (int32_t& score : state->scores) {
        score = -1;
    }
    // The table is shared: an earlier state still counts on the references in it.
    if (g_qfeat == nullptr) {
        g_qfeat = newTable();
    }
    if (g_qfeat == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "996203==>Fail");
        KSFree(state);
        return nullptr;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9962FF==>");
    return state;
}

int g3api_match_mlq(g3_mlq_state* state, const unsigned char* probe) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996301==>");
    if (state == nullptr || probe == nullptr || g_qfeat == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    unsigned char** image = G3AllocByteImage(G3_MLQ_WIDTH, G3_MLQ_HEIGHT);
    if (image == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    // g3_extract takes an image with row pointers, so the flat probe is copied into one, which
    // also leaves the caller's bytes untouched.
    std::memcpy(image[0], probe, kImageBytes);
    g3_features* features = nullptr;
    int result = g3_extract(image, G3_MLQ_WIDTH, G3_MLQ_HEIGHT, &features, g_opt);
    G3FreeImage(image);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "996302==>Extract Fail %d", result);
        g3_free_features(features);
        return result;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996303==>");
    unsigned char** work = G3AllocByteImage(G3_MLQ_WIDTH, G3_MLQ_HEIGHT);
    if (work == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "996304==>Fail");
        result = G3_ERR_BUFFER_MEMORY;
    } else if ((result = extendReferences(state, work)) == G3_OK) {
        result = matchReferences(state, features);
    }
    G3FreeImage(work);
    g3_free_features(features);
    if (result == G3_OK || result == G3_ERR_BUFFER_MEMORY) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "9963FF==>");
    }
    return result;
}

int g3api_mlq_uninit(g3_mlq_state* state) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996401==>");
    if (state == nullptr) {
        return G3_ERR_NULL;
    }
    const int count = state->reference_count;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996402==>%d", count);
    // Ends the shared table for every state, not just this one. Matching with another state
    // returns G3_ERR_NULL until a new table is made, and slots still empty in that table then
    // score -1.
    if (g_qfeat != nullptr) {
        releaseTable();
    }
    KSFree(state);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9964FF==>");
    return G3_OK;
}

int mlq_rundb_init() {
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // Dropping the old table first makes every reference be extracted anew with the present
    // options.
    mlq_rundb_uninit();
    g_qfeat = newTable();
    unsigned char** work = G3AllocByteImage(G3_MLQ_WIDTH, G3_MLQ_HEIGHT);
    // One test covers both allocations, and a failure keeps the loop from starting.
    int result = g_qfeat == nullptr || work == nullptr ? G3_ERR_BUFFER_MEMORY : G3_OK;
    for (int i = 0; i < G3_MLQ_REFERENCES && result == G3_OK; ++i) {
        result = extractReference(i, work);
    }
    G3FreeImage(work);
    if (result != G3_OK) {
        // All or nothing: a partly filled table is not kept.
        mlq_rundb_uninit();
    }
    return result;
}

void mlq_rundb_uninit() {
    if (g_qfeat != nullptr) {
        releaseTable();
    }
}

int g3api_super_resolution_init(g3_resolution_sizes* sizes) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996501==>");
    if (sizes == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // The native size has to be saved before it is overwritten. Init and uninit must be paired,
    // since a second init in a row would save 151 x 38 as the native size.
    sizes->native_width = sizes->width;
    sizes->native_height = sizes->height;
    sizes->width = kSuperWidth;
    sizes->height = kSuperHeight;
    // The same holds for the option record: the saved fields are the only copy of the earlier
    // values.
    g_opt->saved_scale = g_opt->scale;
    g_opt->saved_boundary_net = g_opt->boundary_net;
    g_opt->scale = kSuperScale;
    g_opt->boundary_net = 0;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996502==>%d %d %d %d", kSuperWidth, kSuperHeight, kSuperScale,
             0);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9965FF==>");
    return G3_OK;
}

int g3api_super_resolution_uninit(g3_resolution_sizes* sizes) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996601==>");
    if (sizes == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // Relies on the values that g3api_super_resolution_init saved, so it may only follow that
    // call, with the same sizes record.
    sizes->width = sizes->native_width;
    sizes->height = sizes->native_height;
    g_opt->scale = g_opt->saved_scale;
    g_opt->boundary_net = g_opt->saved_boundary_net;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9966FF==>");
    return G3_OK;
}

void g3api_wet_to_normal_init() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996801==>");
    if (g_opt != nullptr) {
        g_opt->wet_to_normal = 1;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9968FF==>");
}

void g3api_wet_to_normal_uninit() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996901==>");
    if (g_opt != nullptr) {
        g_opt->wet_to_normal = 0;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9969FF==>");
}
