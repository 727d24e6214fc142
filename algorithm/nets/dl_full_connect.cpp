#include <climits>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using namespace dl_kernel;

namespace {

// Runs row(o, weights of row o, bias) for every output; O rows of I weights,
// then the O biases.
template <typename Row>
int forEachRow(dl_weights w, int I, int O, Row row) {
    // A view shorter than O x (I + 1) is refused before the first row, leaving the outputs
    // untouched.
    const int size = layerSize(w, I, O, 1);
    if (size >= 0) {
        const size_t columns = static_cast<size_t>(I);
        const size_t biases = columns * static_cast<size_t>(O);
        for (int o = 0; o < O; ++o) {
            row(o, dl_weights_slice(w, o * columns, columns),
                dl_weight(w, biases + static_cast<size_t>(o)));
        }
    }
    return size;
}

}  // namespace

// Each product is rounded to 1/256 in 64 bits, the sum with the bias floored by
// one more 1/256.
int dl_rn_full_connect(const int32_t* in, int I, int32_t* out, dl_weights weights, int O) {
    return forEachRow(weights, I, O, [&](int o, dl_weights row, int32_t bias) {
        uint32_t sum = u32(bias);
        for (int i = 0; i < I; ++i) {
            const int64_t product = static_cast<int64_t>(in[i]) * dl_weight(row, i);
            // Adding 128 rounds to nearest: a product of 127 adds 0, and 128 adds 1.
            sum += static_cast<uint32_t>((product + 128) >> 8);
        }
        out[o] = s32(sum) >> 8;
    });
}

int dl_rn_full_connect_32bit(const int32_t* in, int I, int32_t* out, dl_weights weights, int O) {
    return forEachRow(weights, I, O, [&](int o, dl_weights row, int32_t bias) {
        uint32_t sum = u32(bias);
        for (int i = 0; i < I; ++i) {
            // The product wraps before it is rounded: 65536 x 65536 adds 0 here but 16777216 in
            // dl_rn_full_connect.
            sum += u32(s32(u32(in[i]) * u32(dl_weight(row, i)) + 128u) >> 8);
        }
        out[o] = s32(sum) >> 8;
    });
}

int dl_rn_full_connect_int8(const int32_t* in, int I, int32_t* out, dl_weights weights, int O) {
    return forEachRow(weights, I, O, [&](int o, dl_weights row, int32_t bias) {
        uint32_t sum = u32(bias);
        for (int i = 0; i < I; ++i) {
            sum += u32(in[i]) * u32(dl_weight(row, i));
        }
        out[o] = s32(sum);
    });
}

// The sign of a 64-bit sum that starts at the bias shifted within 32 bits.
int dl_rn_full_connect_binarize(const int32_t* in, int I, unsigned char* bits, dl_weights weights,
                                int O) {
    return forEachRow(weights, I, O, [&](int o, dl_weights row, int32_t bias) {
        uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(biasStart(bias)));
        for (int i = 0; i < I; ++i) {
            sum += static_cast<uint64_t>(static_cast<int64_t>(in[i]) * dl_weight(row, i));
        }
        // A sum of exactly 0 gives 1. Each output takes a whole byte.
        bits[o] = static_cast<int64_t>(sum) >= 0 ? 1 : 0;
    });
}

int dl_full_connect(const int32_t* in, int I, int32_t* out, dl_weights weights, int O,
                    dl_weights biases) {
    if (I < 0 || O < 0) {
        return G3_ERR_LENGTH;
    }
    // Multiplied in 64 bits so the range check sees the true size. The returned count leaves out
    // the biases.
    const unsigned long long size = static_cast<unsigned long long>(I) * O;
    if (size > INT_MAX || size > weights.count || biases.count < static_cast<size_t>(O)) {
        return G3_ERR_LENGTH;
    }
    for (int o = 0; o < O; ++o) {
        out[o] = dl_weight(biases, static_cast<size_t>(o));
    }
    for (int i = 0; i < I; ++i) {
        const dl_weights row = dl_weights_slice(weights, static_cast<size_t>(i) * O, O);
        for (int o = 0; o < O; ++o) {
            const uint32_t product = u32(in[i]) * u32(dl_weight(row, o));
            out[o] = s32(u32(out[o]) + u32(s32(product + 128u) >> 8));
        }
    }
    // Shifting only after the last input lets the low 8 bits carry between terms.
    for (int o = 0; o < O; ++o) {
        out[o] >>= 8;
    }
    return static_cast<int>(size);
}
