#include <climits>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kRow = 0;     // 1 x 3 window
constexpr int kColumn = 1;  // 3 x 1 window
constexpr int kHidden = 64;

// A 1 x 3 layer and then a 3 x 1 layer on planes of width x height.
void crossPair(ml_layer_chain& chain, const int32_t* in, int width, int height, int32_t* middle,
               int32_t* out, int inputs, int middles, int outputs) {
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_one_dimension(in, width, height, middle, w, inputs,
                                                        middles, 1, kRow);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_one_dimension(middle, width, height, out, w, middles,
                                                        outputs, 1, kColumn);
    });
}

}  // namespace

// Work areas A and B of 4 W H values and T of 8 W H: the two cross pairs fill
// the two halves of T through A, the pooled T goes to A, the last pair runs A
// -> B -> A, and the flattened values go to T.
int ml_one_dimention(const int32_t* planes, int width, int height, dl_weights weights,
                     int32_t* record) {
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 ||
        8LL * width * height > INT_MAX) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(ml_one_dimention_weights(width, height))) {
        return G3_ERR_LENGTH;
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* a = static_cast<int32_t*>(KSCAlloc(4 * cells, sizeof(int32_t)));
    int32_t* b = static_cast<int32_t*>(KSCAlloc(4 * cells, sizeof(int32_t)));
    int32_t* t = static_cast<int32_t*>(KSCAlloc(8 * cells, sizeof(int32_t)));
    ml_layer_chain chain(weights);
    if (a == nullptr || b == nullptr || t == nullptr) {
        chain.run([](dl_weights) { return G3_ERR_NO_MEMORY; });
    }
    crossPair(chain, planes, width, height, a, t, 2, 4, 4);
    crossPair(chain, t, width, height, a, t + 4 * cells, 4, 4, 4);
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    if (chain.status() >= 0) {
        _dl_max_pools(t, width, height, a, 8);
    }
    crossPair(chain, a, halfWidth, halfHeight, b, a, 8, 8, 4);
    const int flat = 4 * halfWidth * halfHeight;
    int32_t hidden[kHidden];
    int32_t out[kDescriptorBits];
    chain.run([&](dl_weights w) {
        flatten(a, halfWidth, halfHeight, t, 4);
        const int used = dl_rn_full_connect(t, flat, hidden, w, kHidden);
        for (int32_t& v : hidden) {
            v = v < 0 ? 0 : v;
        }
        return used;
    });
    chain.run(
        [&](dl_weights w) { return dl_rn_full_connect(hidden, kHidden, out, w, kDescriptorBits); });
    if (chain.status() >= 0) {
        unsigned char* bits = reinterpret_cast<unsigned char*>(record) + kDescriptorAt;
        for (int i = 0; i < kDescriptorBits; ++i) {
            bits[i] = out[i] >= 0 ? 1 : 0;
        }
    }
    KSFree(a);
    KSFree(b);
    KSFree(t);
    return chain.status();
}
