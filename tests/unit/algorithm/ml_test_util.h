#ifndef TESTS_UNIT_ALGORITHM_ML_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_ML_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"

constexpr int32_t kOne = 65536;  // a weight of 1

// A bias that adds `value` to a layer's output.
constexpr int32_t biasOf(int32_t value) {
    return value * 256;
}

// A built-in table as plain values.
// The value at `row`, `column` of a plane `width` values wide.
inline int32_t planeAt(const std::vector<int32_t>& plane, int width, int row, int column) {
    return plane[static_cast<size_t>(row * width + column)];
}

inline std::vector<int32_t> tableValues(const unsigned char* table, size_t values) {
    std::vector<int32_t> v(values);
    for (size_t i = 0; i < values; ++i) {
        v[i] = dl_weight(dl_weights{table, values}, i);
    }
    return v;
}

// A zero table whose last layer, fully connected to `outputs.size()` values,
// has the given outputs as its biases: every layer before gives zeros, so the
// network's outputs are exactly these.
inline std::vector<int32_t> outputsOnly(size_t values, const std::vector<int32_t>& outputs) {
    std::vector<int32_t> table(values, 0);
    for (size_t k = 0; k < outputs.size(); ++k) {
        table[values - outputs.size() + k] = biasOf(outputs[k]);
    }
    return table;
}

// Index of tap t of output channel o, input channel i, in a 3 x 3 layer of I
// inputs that starts at `offset`.
constexpr size_t tapAt(size_t offset, int I, int o, int i, int t) {
    return offset + (static_cast<size_t>(o) * I + i) * 9 + t;
}

// Index of the bias of output channel o in a 3 x 3 layer of I inputs and O
// outputs that starts at `offset`.
constexpr size_t convBiasAt(size_t offset, int I, int O, int o) {
    return offset + static_cast<size_t>(O) * I * 9 + o;
}

// A network run on a weight view, writing its results to up to eight values.
struct ConsumptionCase {
    const char* name;
    size_t values;  // what the network's size formula gives
    std::function<int(dl_weights, int32_t*)> run;
};

// The network reads exactly its table: a longer random view is read no further
// and a view one value short is refused before any result is written.
inline void expectExactConsumption(const ConsumptionCase& c) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> table =
        randomValues(c.values + 5, -300, 300, static_cast<unsigned>(c.values));
    std::vector<int32_t> out(8, kSentinel);
    EXPECT_EQ(c.run(dl_weights{table.data(), c.values + 5}, out.data()),
              static_cast<int>(c.values));
    std::vector<int32_t> untouched(8, kSentinel);
    EXPECT_EQ(c.run(dl_weights{table.data(), c.values - 1}, untouched.data()), G3_ERR_LENGTH);
    EXPECT_EQ(untouched, std::vector<int32_t>(8, kSentinel));
}

constexpr int kCentre = 4;
constexpr int kBelow = 7;

#endif
