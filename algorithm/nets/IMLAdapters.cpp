#include "algorithm/nets/IMLAdapters.h"

#include <cstdint>
#include <cstring>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_model.h"

namespace {

// The pixel block of grid image k of the block.
template <typename T>
const T* pixels(void* const maps[4], int k) {
    return static_cast<const T*>(static_cast<void* const*>(maps[k])[0]);
}

}  // namespace

// The table is the one the device library handed in: the predictor's full
// table. Without maps or a table the score is the neutral 0.
int IMLmatch_predict_DU528_50x10(void* const maps[4], int width, int height, const void* table) {
    if (maps == nullptr || table == nullptr) {
        return 0;
    }
    for (int k = 0; k < 4; ++k) {
        if (maps[k] == nullptr) {
            return 0;
        }
    }
    return MLmatch_predict_DU528_5ch(pixels<uint16_t>(maps, 0), pixels<uint16_t>(maps, 1),
                                     pixels<uint8_t>(maps, 2), pixels<uint8_t>(maps, 3), width,
                                     height,
                                     dl_weights{table, static_cast<size_t>(kPredictDU528Weights)});
}

// The networks behind the adapters below are not built yet. Until they are, a
// predictor answers the neutral score 0 (its two outputs equal) and the descriptor
// adapter an empty descriptor, so that the option record binds real functions.

int IMLmatch_predict_ET523_55x10(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ET525_17x17_dist486(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ET525_dist486(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_VA616_45x8(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ZU617_42x9(void* const*, int, int, const void*) {
    return 0;
}

void IMLDescriptor_ZU617_18x18(const unsigned char*, int, const void*, unsigned char* out, void*) {
    if (out != nullptr) {
        std::memset(out, 0, 16);
    }
}
