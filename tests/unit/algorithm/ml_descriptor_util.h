/*
 * Computes the bits expected from the two-dimensional descriptor networks and builds weight tables
 * for them. Two 3 x 3 convolutions with poolings leave 16 planes of 4 x 4, so 256 values enter the
 * last layer.
 */
#ifndef TESTS_UNIT_ALGORITHM_ML_DESCRIPTOR_UTIL_H
#define TESTS_UNIT_ALGORITHM_ML_DESCRIPTOR_UTIL_H

#include <cstdint>
#include <vector>

#include "algorithm/nets/ml_descriptors.h"
#include "tests/unit/algorithm/ml_reference.h"

namespace mlref {

using Bits = std::vector<unsigned char>;

// Convolutions with a zero border, poolings, flatten position-major, signs.
inline Bits referenceDescriptor(const Tensor& in, const V& table, bool poolUp) {
    Reference ref(table);
    Tensor t = Reference::pool(ref.conv(in, 4), poolUp);
    t = Reference::pool(ref.conv(t, 16), poolUp);
    const Bits bits = ref.binarize(Reference::flatten(t), kDescriptorBits);
    EXPECT_EQ(ref.consumed(), table.size());
    return bits;
}

inline V descriptorTable(size_t values, unsigned seed) {
    // 32896 is the last layer's 256 * 128 weights and 128 biases; the remaining 668 or 704 values
    // belong to the convolutions.
    return mixedTable(values - 32896, values, seed);
}

}  // namespace mlref

#endif
