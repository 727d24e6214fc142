/*
 * Holds the many implementations of the 3 x 3 convolution to one reference result. A random layer
 * is built once in packed form, and each variant is wrapped so that it takes that layer, converts
 * it to the layout the function wants and returns packed planes again. The wrappers run through
 * packedRun or borderedRun where possible, which also check the consumed weight count and look for
 * stray writes. Separate tests cover stride 2 and the one-dimensional layers, which are compared
 * with the same reference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

struct Layer {
    std::vector<int32_t> in;  // packed planes
    int w;
    int h;
    int I;
    int O;
    std::vector<int32_t> weights;
};

using Variant = std::function<std::vector<int32_t>(const Layer&)>;

// Runs a layer that writes `count` values, checking its weight count and that
// nothing past the output was written.
template <typename Run>
std::vector<int32_t> packedRun(const Layer& l, size_t count, Run run) {
    // The 16 extra sentinels act as a guard zone behind the output, checked before they are cut
    // off.
    std::vector<int32_t> out(count + 16, kSentinel);
    // Each layer returns how many weights it consumed, which must be the whole table. A different
    // count would misplace the tables of the layers after it in a network.
    EXPECT_EQ(run(out.data()), static_cast<int>(l.weights.size()));
    EXPECT_EQ(std::vector<int32_t>(out.begin() + count, out.end()),
              std::vector<int32_t>(16, kSentinel));
    out.resize(count);
    return out;
}

// The same for a layer that writes bordered planes of w x h data: its borders
// must stay as they were.
template <typename Run>
std::vector<int32_t> borderedRun(const Layer& l, Run run) {
    // w and h are the size of the output here, so a caller with stride 2 has to pass a layer
    // description holding the reduced size.
    std::vector<int32_t> out(static_cast<size_t>((l.w + 2) * (l.h + 2) * l.O), kSentinel);
    EXPECT_EQ(run(out.data()), static_cast<int>(l.weights.size()));
    EXPECT_TRUE(bordersUntouched(out, l.w, l.h, l.O));
    return stripped(out, l.w, l.h, l.O);
}

size_t packedSize(const Layer& l) {
    return static_cast<size_t>(l.w * l.h * l.O);
}

std::vector<int16_t> narrowed(const std::vector<int32_t>& v) {
    // The conversion loses nothing, since randomLayer keeps its inputs within -2000 to 2000 and
    // border zeros fit as well.
    return std::vector<int16_t>(v.begin(), v.end());
}

// Every variant that computes the 3 x 3, stride 1, border 1 convolution, by name.
// A variant that does not serve the size gives an empty result.
std::vector<std::pair<std::string, Variant>> variants() {
    // Each entry captures nothing and gets all it needs from the layer, so the list can be run on
    // any shape. To add an implementation, append an entry that returns packed planes, or an empty
    // vector for sizes it does not serve.
    std::vector<std::pair<std::string, Variant>> v;
    v.emplace_back("plain", [](const Layer& l) {
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            return dl_rn_forward_propagations(l.in.data(), l.w, l.h, out, viewOf(l.weights), l.I,
                                              l.O, 1);
        });
    });
    v.emplace_back("stride1", [](const Layer& l) {
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            return dl_rn_forward_propagations_stride1(l.in.data(), l.w, l.h, out, viewOf(l.weights),
                                                      l.I, l.O);
        });
    });
    v.emplace_back("stride1_s16", [](const Layer& l) {
        const std::vector<int16_t> in16 = narrowed(l.in);
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            return dl_rn_forward_propagations_stride1_s16(in16.data(), l.w, l.h, out,
                                                          viewOf(l.weights), l.I, l.O);
        });
    });
    v.emplace_back("flexible_padding", [](const Layer& l) {
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            // The last two arguments are stride 1 and a padding of 1, the combination at which
            // this general form must equal the plain one.
            return dl_rn_forward_propagations_flexible_padding(l.in.data(), l.w, l.h, out,
                                                               viewOf(l.weights), l.I, l.O, 1, 1);
        });
    });
    v.emplace_back("kstride_1", [](const Layer& l) {
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            return dl_rn_forward_propagations_kstride(l.in.data(), l.w, l.h, out, viewOf(l.weights),
                                                      l.I, l.O, 1);
        });
    });
    v.emplace_back("kernal_5_centre", [](const Layer& l) {
        // The 3 x 3 taps in the middle of 5 x 5 windows over a border of 2.
        std::vector<int32_t> five(static_cast<size_t>(l.O * (25 * l.I + 1)), 0);
        for (int k = 0; k < l.O * l.I; ++k) {
            for (int t = 0; t < 9; ++t) {
                // Tap t moves one row down and one column right inside the 5 x 5 window: tap 0
                // goes to position 6, the centre tap 4 to 12 and tap 8 to 18. The outer ring stays
                // 0, so the wider window adds nothing.
                five[k * 25 + (t / 3 + 1) * 5 + t % 3 + 1] = l.weights[k * 9 + t];
            }
        }
        for (int o = 0; o < l.O; ++o) {
            five[l.O * 25 * l.I + o] = l.weights[l.O * 9 * l.I + o];
        }
        std::vector<int32_t> out(packedSize(l));
        // The expected count is that of the enlarged table, which is why this entry does not use
        // packedRun: that helper compares with the layer's own weights.
        EXPECT_EQ(dl_rn_forward_propagations_kernal_5(l.in.data(), l.w, l.h, out.data(),
                                                      viewOf(five), l.I, l.O, 1),
                  static_cast<int>(five.size()));
        return out;
    });
    v.emplace_back("typical_per_pixel", [](const Layer& l) {
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        // The table holds nine indexes for each data pixel, counted in the bordered plane, and
        // serves every input plane alike.
        std::vector<int32_t> table(static_cast<size_t>(l.w * l.h * 9));
        dl_create_offset_typical(table.data(), l.w, l.h);
        return borderedRun(l, [&](int32_t* out) {
            return dl_rn_forward_propagations_typical(in.data(), l.w, l.h, out, viewOf(l.weights),
                                                      l.I, l.O, table.data());
        });
    });
    v.emplace_back("typical_one_function", [](const Layer& l) {
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        std::vector<int32_t> table(static_cast<size_t>(l.w * l.h * 9));
        dl_create_offset_typical(table.data(), l.w, l.h);
        return borderedRun(l, [&](int32_t* out) {
            // Takes the same table and bordered input as the entry before it, so a difference
            // between the two points at the layer function itself.
            return dl_rn_layer_convolution_typical(in.data(), l.w, l.h, out, viewOf(l.weights), l.I,
                                                   l.O, table.data());
        });
    });
    v.emplace_back("mxn", [](const Layer& l) {
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        return borderedRun(l, [&](int32_t* out) {
            return dl_rn_layer_convolution_typical_mxn(in.data(), l.w, l.h, out, viewOf(l.weights),
                                                       l.I, l.O, 1);
        });
    });
    v.emplace_back("fixed_size", [](const Layer& l) -> std::vector<int32_t> {
        using Fixed = int (*)(const int32_t*, int32_t*, dl_weights, int, int);
        const std::pair<int, Fixed> sizes[] = {{8, dl_rn_layer_convolution_typical_8x8},
                                               {9, dl_rn_layer_convolution_typical_9x9},
                                               {16, dl_rn_layer_convolution_typical_16x16},
                                               {18, dl_rn_layer_convolution_typical_18x18},
                                               {32, dl_rn_layer_convolution_typical_32x32}};
        for (const auto& size : sizes) {
            // The fixed functions take no size argument and would read and write past smaller
            // planes, so the side must match exactly before one is called.
            if (l.w == size.first && l.h == size.first) {
                const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
                return borderedRun(l, [&](int32_t* out) {
                    return size.second(in.data(), out, viewOf(l.weights), l.I, l.O);
                });
            }
        }
        return {};
    });
    v.emplace_back("fixed_size_s16", [](const Layer& l) -> std::vector<int32_t> {
        if (l.w != 16 || l.h != 16) {
            return {};
        }
        // The border is added first and the whole plane narrowed afterwards, so the function gets
        // 18 x 18 values of 16 bits for each input.
        const std::vector<int16_t> in16 = narrowed(bordered(l.in, l.w, l.h, l.I));
        return borderedRun(l, [&](int32_t* out) {
            return dl_rn_layer_convolution_typical_16x16_s16(in16.data(), out, viewOf(l.weights),
                                                             l.I, l.O);
        });
    });
    v.emplace_back("same_padding", [](const Layer& l) {
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        // Offsets count in rows of the bordered plane. For w = 8, W is 10 and the offsets run -11,
        // -10, -9, -1, 0, 1, 9, 10, 11.
        const int W = l.w + 2;
        const int32_t offsets[9] = {-W - 1, -W, -W + 1, -1, 0, 1, W - 1, W, W + 1};
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            // The function gets the bordered size as its plane size and computes only the
            // interior, which is exactly the w x h data, written without gaps.
            return dl_rn_layer_convolution_same_padding(in.data(), out, viewOf(l.weights), l.I, l.O,
                                                        W, l.h + 2, offsets);
        });
    });
    v.emplace_back("valid_padding_bordered", [](const Layer& l) {
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        const int W = l.w + 2;
        const int32_t offsets[9] = {-W - 1, -W, -W + 1, -1, 0, 1, W - 1, W, W + 1};
        return borderedRun(l, [&](int32_t* out) {
            // The final 1 keeps the bordered layout, so this result goes through borderedRun
            // although the offsets are the same as above.
            return dl_rn_layer_convolution_valid_padding(in.data(), out, viewOf(l.weights), l.I,
                                                         l.O, W, l.h + 2, offsets, 1);
        });
    });
    v.emplace_back("square_unbordered", [](const Layer& l) -> std::vector<int32_t> {
        // The function takes a single side length, so only square layers can be passed to it.
        if (l.w != l.h) {
            return {};
        }
        const std::vector<int32_t> in = bordered(l.in, l.w, l.h, l.I);
        return packedRun(l, packedSize(l), [&](int32_t* out) {
            return dl_forward_propagations(in.data(), l.w + 2, out, viewOf(l.weights), l.I, l.O);
        });
    });
    return v;
}

Layer randomLayer(int w, int h, int I, int O, unsigned seed) {
    // Input, weights and biases use seed, seed + 1 and seed + 2 onwards. Callers step the seed by
    // 10, which keeps the streams of successive layers apart for up to 8 outputs.
    Layer l{randomValues(static_cast<size_t>(w * h * I), -2000, 2000, seed),          w, h, I, O,
            randomValues(static_cast<size_t>(O * (9 * I + 1)), -3000, 3000, seed + 1)};
    // Biases large enough to push some outputs across zero.
    for (int o = 0; o < O; ++o) {
        l.weights[O * 9 * I + o] = randomValues(1, -200000, 200000, seed + 2 + o)[0];
    }
    return l;
}

TEST(DlConvolutionEquivalence, EveryStride1VariantGivesTheSamePlanes) {
    // The shapes cover each side that has a fixed-size function, planes one value wide or high,
    // and sides that are odd or unequal. In the 1 x 1 case every tap but the centre falls on the
    // border.
    const struct {
        int w, h, I, O;
    } shapes[] = {{1, 1, 1, 1},   {2, 3, 2, 1}, {5, 4, 3, 2},   {7, 13, 2, 3},
                  {8, 8, 4, 4},   {9, 9, 1, 3}, {16, 16, 3, 2}, {18, 18, 2, 2},
                  {32, 32, 2, 2}, {1, 6, 2, 1}, {33, 2, 1, 2}};
    unsigned seed = 100;
    for (const auto& s : shapes) {
        const Layer layer = randomLayer(s.w, s.h, s.I, s.O, seed += 10);
        const std::vector<int32_t> expected =
            referenceConvolution(layer.in, s.w, s.h, layer.weights, s.I, s.O, 1);
        for (const auto& variant : variants()) {
            SCOPED_TRACE(variant.first + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const std::vector<int32_t> got = variant.second(layer);
            // No shape has a zero side, so an empty result can only mean that the variant does not
            // serve the size.
            if (!got.empty()) {
                EXPECT_EQ(got, expected);
            }
        }
    }
}

TEST(DlConvolutionEquivalence, Stride2VariantsAgree) {
    const struct { int w, h; } shapes[] = {{5, 5}, {4, 4}, {7, 2}, {1, 1}, {10, 9}};
    unsigned seed = 500;
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const Layer l = randomLayer(s.w, s.h, 2, 3, seed += 10);
        // With a border of 1 and stride 2 the output side is half the input rounded up: 5 gives 3,
        // 4 gives 2 and 1 stays 1.
        const int ow = (s.w + 1) / 2;
        const int oh = (s.h + 1) / 2;
        const std::vector<int32_t> expected =
            referenceConvolution(l.in, s.w, s.h, l.weights, 2, 3, 2);
        ASSERT_EQ(expected.size(), static_cast<size_t>(ow * oh * 3));

        // Describes the output for the run helpers, which read only its size, output count and
        // weights. The input planes are left empty because the lambdas read them from l.
        const Layer outShape{{}, ow, oh, 2, 3, l.weights};
        EXPECT_EQ(packedRun(outShape, expected.size(),
                            [&](int32_t* out) {
                                return dl_rn_forward_propagations(l.in.data(), s.w, s.h, out,
                                                                  viewOf(l.weights), 2, 3, 2);
                            }),
                  expected);
        EXPECT_EQ(packedRun(outShape, expected.size(),
                            [&](int32_t* out) {
                                return dl_rn_forward_propagations_flexible_padding(
                                    l.in.data(), s.w, s.h, out, viewOf(l.weights), 2, 3, 2, 1);
                            }),
                  expected);
        const std::vector<int32_t> in = bordered(l.in, s.w, s.h, 2);
        EXPECT_EQ(borderedRun(outShape,
                              [&](int32_t* out) {
                                  // The layer gets the input size and derives the output size
                                  // itself, while borderedRun checks borders for the reduced
                                  // planes.
                                  return dl_rn_layer_convolution_typical_mxn(
                                      in.data(), s.w, s.h, out, viewOf(l.weights), 2, 3, 2);
                              }),
                  expected);
    }
}

TEST(DlConvolutionEquivalence, OneDimensionalLayersAreTheirSlicesOfTheSquareWindow) {
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction);
        const Layer square = randomLayer(6, 5, 2, 2, 900 + direction);
        Layer sliced = square;
        std::vector<int32_t> line;
        for (int k = 0; k < 4; ++k) {
            for (int t = 0; t < 9; ++t) {
                // Direction 1 keeps the middle column, taps 1, 4 and 7; direction 0 keeps the
                // middle row, taps 3, 4 and 5.
                const bool kept = direction == 1 ? t % 3 == 1 : t / 3 == 1;
                if (!kept) {
                    // Zeroing the other taps turns the square reference into the one-dimensional
                    // result, so no second reference is needed.
                    sliced.weights[k * 9 + t] = 0;
                } else {
                    line.push_back(square.weights[k * 9 + t]);
                }
            }
        }
        // The two biases come last in both tables. Four kernels of 3 taps plus 2 biases make 14
        // weights, the 2 x (3 x 2 + 1) expected below.
        line.insert(line.end(), square.weights.end() - 2, square.weights.end());
        for (int stride : {1, 2}) {
            const std::vector<int32_t> expected =
                referenceConvolution(sliced.in, 6, 5, sliced.weights, 2, 2, stride);
            std::vector<int32_t> out(expected.size(), kSentinel);
            EXPECT_EQ(
                dl_rn_forward_propagations_one_dimension(sliced.in.data(), 6, 5, out.data(),
                                                         viewOf(line), 2, 2, stride, direction),
                2 * (3 * 2 + 1));
            EXPECT_EQ(out, expected);
        }
    }
}

}  // namespace
