/*
 * Supplies the kernel tests with seeded random data, a convolution worked out in plain arithmetic
 * to compare results with, and a check on plane borders. A test draws inputs and weights from a
 * fixed seed, wraps the weights in a view, runs a kernel and compares the output with the
 * reference or with kSentinel. Planes come packed one after another or with a border one value
 * wide, and two helpers convert between these layouts through the library.
 */
#ifndef TESTS_UNIT_ALGORITHM_DL_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_DL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"

// Fills what a kernel must leave alone.
constexpr int32_t kSentinel = 0x5A5A5A5A;

// The view borrows the vector's storage and counts values, not bytes; the vector must outlive it
// and must not be resized meanwhile.
inline dl_weights viewOf(const std::vector<int32_t>& v) {
    return dl_weights{v.data(), v.size()};
}

// Both bounds are inclusive, and low must not exceed high. The same seed repeats the same values
// on one standard library, though another may map the generator's output differently.
inline std::vector<int32_t> randomValues(size_t count, int32_t low, int32_t high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> pick(low, high);
    std::vector<int32_t> v(count);
    for (auto& x : v) {
        x = pick(generator);
    }
    return v;
}

inline std::vector<unsigned char> randomBytes(size_t n, unsigned seed, int high = 255) {
    // high must stay within 255, since the conversion below keeps just the low eight bits.
    const std::vector<int32_t> v = randomValues(n, 0, high, seed);
    return std::vector<unsigned char>(v.begin(), v.end());
}

// The 3 x 3 convolution with a zero border of one, windows centred on every
// stride-th pixel, in 64-bit arithmetic; the test keeps values small enough that
// 32 bits never wrap, and the rounding is the plain "nearest, halves up".
inline std::vector<int32_t> referenceConvolution(const std::vector<int32_t>& in, int w, int h,
                                                 const std::vector<int32_t>& weights, int I, int O,
                                                 int stride) {
    // Rounding up gives one output per window centre: a width of 7 at stride 2 yields 4, with
    // centres at columns 0, 2, 4 and 6.
    const int ow = (w + stride - 1) / stride;
    const int oh = (h + stride - 1) / stride;
    std::vector<int32_t> out;
    for (int o = 0; o < O; ++o) {
        for (int oy = 0; oy < oh; ++oy) {
            for (int ox = 0; ox < ow; ++ox) {
                // The table holds nine taps for each input of each output, then the biases: with I
                // = 2 and O = 3 the first bias is at index 54.
                int64_t acc = int64_t{weights[O * 9 * I + o]} * 256;
                for (int i = 0; i < I; ++i) {
                    for (int t = 0; t < 9; ++t) {
                        const int x = ox * stride + t % 3 - 1;
                        const int y = oy * stride + t / 3 - 1;
                        if (x >= 0 && y >= 0 && x < w && y < h) {
                            acc += int64_t{in[(i * h + y) * w + x]} * weights[(o * I + i) * 9 + t];
                        }
                    }
                }
                EXPECT_LT(acc, int64_t{1} << 30);
                EXPECT_GT(acc, -(int64_t{1} << 30));
                out.push_back(acc <= 0 ? 0 : static_cast<int32_t>((acc + 32768) / 65536));
            }
        }
    }
    return out;
}

// Packed planes into zero-bordered planes, and back.
inline std::vector<int32_t> bordered(const std::vector<int32_t>& packed, int w, int h,
                                     int channels) {
    std::vector<int32_t> out(static_cast<size_t>((w + 2) * (h + 2) * channels), 0);
    dl_create_multiple_padding(packed.data(), out.data(), channels, w, h, 1);
    return out;
}

inline std::vector<int32_t> stripped(const std::vector<int32_t>& planes, int w, int h,
                                     int channels) {
    std::vector<int32_t> out(static_cast<size_t>(w * h * channels));
    flatten_typical_type2(planes.data(), w, h, out.data(), channels);
    return out;
}

// True when every border value of the bordered planes still holds kSentinel.
inline bool bordersUntouched(const std::vector<int32_t>& planes, int w, int h, int channels) {
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < h + 2; ++y) {
            for (int x = 0; x < w + 2; ++x) {
                const bool border = x == 0 || y == 0 || x == w + 1 || y == h + 1;
                if (border && planes[(c * (h + 2) + y) * (w + 2) + x] != kSentinel) {
                    return false;
                }
            }
        }
    }
    return true;
}

#endif
