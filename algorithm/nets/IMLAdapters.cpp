/*
 * Fits typed network front ends to the plain signatures that callers hold as function pointers. A
 * match adapter names its network's weight count and front end, and fiveMaps or twoMaps then
 * checks the pointers, unpacks the grid images and makes the call. An untyped table carries no
 * length, so the count attached here is the network's own and the caller's table must hold at
 * least that many weights. IMLmatch_predict_table_bytes reports the same counts in bytes. The
 * descriptor and generator wrappers differ on a null table: the first falls back to a built-in
 * one, the others refuse.
 */
#include "algorithm/nets/IMLAdapters.h"

#include <cstdint>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

// The pixel block of grid image k of the block.
template <typename T>
const T* pixels(void* const maps[4], int k) {
    // The first pointer in the grid image record is taken as its pixel address, so that field must
    // stay first. T must match the stored element: 16 bits for maps 0 and 1, 8 bits for maps 2 and
    // 3.
    return static_cast<const T*>(static_cast<void* const*>(maps[k])[0]);
}

// True when the table and the first `count` grid images are there.
bool present(void* const maps[4], int count, const void* table) {
    if (maps == nullptr || table == nullptr) {
        return false;
    }
    // Entries from `count` on are not looked at, so a two-map network still runs when maps 2 and 3
    // are null.
    for (int k = 0; k < count; ++k) {
        if (maps[k] == nullptr) {
            return false;
        }
    }
    return true;
}

// The table the device library handed in is the network's full table.
dl_weights tableOf(const void* table, long long values) {
    // The size counts weights, not bytes.
    return dl_weights{table, static_cast<size_t>(values)};
}

using FivePlanes = int (*)(const uint16_t*, const uint16_t*, const uint8_t*, const uint8_t*, int,
                           int, dl_weights);
using ThreePlanes = int (*)(const uint16_t*, const uint16_t*, int, int, dl_weights);

// Without maps or a table the score is the neutral 0.
int fiveMaps(void* const maps[4], int width, int height, const void* table, long long values,
             FivePlanes frontEnd) {
    if (!present(maps, 4, table)) {
        return 0;
    }
    // The order of the maps is fixed by the front end's parameters: pair distances, second map,
    // partial-area cells, uniqueness map.
    return frontEnd(pixels<uint16_t>(maps, 0), pixels<uint16_t>(maps, 1), pixels<uint8_t>(maps, 2),
                    pixels<uint8_t>(maps, 3), width, height, tableOf(table, values));
}

int twoMaps(void* const maps[4], int width, int height, const void* table, long long values,
            ThreePlanes frontEnd) {
    if (!present(maps, 2, table)) {
        return 0;
    }
    return frontEnd(pixels<uint16_t>(maps, 0), pixels<uint16_t>(maps, 1), width, height,
                    tableOf(table, values));
}

}  // namespace

int IMLmatch_predict_DU528_50x10(void* const maps[4], int width, int height, const void* table) {
    return fiveMaps(maps, width, height, table, kPredictDU528Weights, MLmatch_predict_DU528_5ch);
}

int IMLmatch_predict_VA616_45x8(void* const maps[4], int width, int height, const void* table) {
    return fiveMaps(maps, width, height, table, kPredictVA616.weights(),
                    MLmatch_predict_VA616_45x8_ch5);
}

int IMLmatch_predict_ZU617_42x9(void* const maps[4], int width, int height, const void* table) {
    return fiveMaps(maps, width, height, table, kPredictZU617.weights(),
                    MLmatch_predict_ZU617_42x9);
}

int IMLmatch_predict_ET523_55x10(void* const maps[4], int width, int height, const void* table) {
    return twoMaps(maps, width, height, table, kPredictET523_55x10.weights(),
                   MLmatch_predict_ET523_55x10);
}

int IMLmatch_predict_ET525_17x17_dist486(void* const maps[4], int width, int height,
                                         const void* table) {
    return twoMaps(maps, width, height, table, kPredictET525_17x17.weights(),
                   MLmatch_predict_ET525_17x17_dist486);
}

int IMLmatch_predict_ET525_dist486(void* const maps[4], int width, int height, const void* table) {
    return twoMaps(maps, width, height, table, kPredictET525_score.weights(),
                   MLmatch_predict_ET525_dist486);
}

int IMLmatch_predict_ET521_19x19(void* const maps[4], int width, int height, const void* table) {
    return twoMaps(maps, width, height, table, kPredictET521_19x19.weights(),
                   MLmatch_predict_ET521_19x19);
}

size_t IMLmatch_predict_table_bytes(g3_match_predictor_fn predictor) {
    // Each count must equal the one its adapter passes above. An adapter added without a row here
    // would report 0 bytes.
    const struct {
        g3_match_predictor_fn adapter;
        long long values;
    } networks[] = {
        {IMLmatch_predict_DU528_50x10, kPredictDU528Weights},
        {IMLmatch_predict_VA616_45x8, kPredictVA616.weights()},
        {IMLmatch_predict_ZU617_42x9, kPredictZU617.weights()},
        {IMLmatch_predict_ET523_55x10, kPredictET523_55x10.weights()},
        {IMLmatch_predict_ET525_17x17_dist486, kPredictET525_17x17.weights()},
        {IMLmatch_predict_ET525_dist486, kPredictET525_score.weights()},
        {IMLmatch_predict_ET521_19x19, kPredictET521_19x19.weights()},
    };
    for (const auto& n : networks) {
        if (n.adapter == predictor) {
            // The count is widened before the product, which is in bytes: 1000 weights give 4000.
            return static_cast<size_t>(n.values) * sizeof(int32_t);
        }
    }
    // Reached for a null pointer and for a function not in the list.
    return 0;
}

// The option record hands no table for the descriptor; the network's built-in
// table serves then. What the front end refuses leaves `out` as it was.
void IMLDescriptor_ZU617_18x18(const unsigned char* patch, int patch_size, const void* table,
                               unsigned char* out, void* workspace) {
    // Both tables go in with the same weight count, so a caller's table must have the built-in
    // one's layout and length.
    const void* values = table != nullptr ? table : VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR;
    MLdescriptor_36(patch, patch_size, tableOf(values, kDescriptor2Input5LayersWeights), out,
                    workspace);
}

int IMLgenerate_WettoNormal(const unsigned char* src, unsigned char* dst, int width, int height,
                            const void* table) {
    // Here 0 means success, so a missing table needs an error code, unlike the predictors' neutral
    // score.
    if (table == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    return MLgenerate_WettoNormal(src, dst, width, height, tableOf(table, kSuperResolutionWeights));
}

int IMLgenerate_SuperResolution(const unsigned char* src, unsigned char* dst, int width, int height,
                                const void* table) {
    if (table == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    // Takes the same weight count as the WettoNormal generator; only the front end and the
    // caller's table differ.
    return MLgenerate_SuperResolution(src, dst, width, height,
                                      tableOf(table, kSuperResolutionWeights));
}
