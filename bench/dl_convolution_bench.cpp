/*
 * Times one integer convolution layer through five library entry points that differ in the input
 * layout they read. ConvolutionLayer prepares the plain planes, a bordered copy, the weights and
 * two forms of neighbour offsets before timing starts, and small adapter functions pass the right
 * ones to each variant. The last benchmark runs two of the variants alternately in one loop and
 * reports the ratio of their times.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"

// One 3 x 3 layer, 8 planes of 64 x 64 in and 8 out, stride 1, in the layouts
// the variants take.
namespace {

constexpr int kSide = 64;
constexpr int kChannels = 8;

struct ConvolutionLayer {
    std::vector<int32_t> packed;
    std::vector<int32_t> bordered;
    // For each of the 8 output planes there are 9 values per input plane and one more: 8 * (9 * 8
    // + 1) = 584.
    std::vector<int32_t> weights;
    // Nine entries for each of the 64 * 64 pixels, 36864 in all.
    std::vector<int32_t> table;
    // Sized for 66 x 66 planes because samePadding passes the bordered dimensions; the other
    // variants pass 64 x 64 and share the buffer.
    std::vector<int32_t> out;
    int32_t relative[9];

    ConvolutionLayer()
        : packed(kSide * kSide * kChannels),
          bordered((kSide + 2) * (kSide + 2) * kChannels, 0),
          weights(kChannels * (9 * kChannels + 1)),
          table(kSide * kSide * 9),
          out((kSide + 2) * (kSide + 2) * kChannels) {
        // The fixed seed gives each benchmark's own layer identical values and weights, so the
        // variants work on equal data.
        std::mt19937 generator(5);
        std::uniform_int_distribution<int32_t> value(0, 4000);
        std::uniform_int_distribution<int32_t> tap(-3000, 3000);
        for (auto& v : packed) {
            v = value(generator);
        }
        for (auto& w : weights) {
            w = tap(generator);
        }
        // Reads packed, so it has to come after the loop that fills it.
        dl_create_multiple_padding(packed.data(), bordered.data(), kChannels, kSide, kSide, 1);
        dl_create_offset_typical(table.data(), kSide, kSide);
        const int W = kSide + 2;
        // Distances from a pixel to its 3 x 3 neighbourhood in a row of W = 66 values: -67, -66,
        // -65, then -1, 0, 1, then 65, 66, 67. They hold only for the bordered layout.
        const int32_t offsets[9] = {-W - 1, -W, -W + 1, -1, 0, 1, W - 1, W, W + 1};
        std::copy(offsets, offsets + 9, relative);
    }

    dl_weights view() const { return dl_weights{weights.data(), weights.size()}; }

    int plain() {
        return dl_rn_forward_propagations(packed.data(), kSide, kSide, out.data(), view(),
                                          kChannels, kChannels, 1);
    }

    int mxn() {
        return dl_rn_layer_convolution_typical_mxn(bordered.data(), kSide, kSide, out.data(),
                                                   view(), kChannels, kChannels, 1);
    }
};

// Run is a template argument, so each instantiation is tied to one variant, and the layer is built
// outside the timed loop.
template <int (*Run)(ConvolutionLayer&)>
void BM_Convolution64x64x8(benchmark::State& state) {
    ConvolutionLayer layer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Run(layer));
        // Only the return value goes through DoNotOptimize; this makes the compiler treat the
        // writes to the output buffer as observed too.
        benchmark::ClobberMemory();
    }
    // One item is one output value, 64 * 64 * 8 = 32768 per iteration, counted alike for each
    // variant.
    state.SetItemsProcessed(state.iterations() * kSide * kSide * kChannels);
}

int plain(ConvolutionLayer& l) {
    return l.plain();
}

int stride1(ConvolutionLayer& l) {
    return dl_rn_forward_propagations_stride1(l.packed.data(), kSide, kSide, l.out.data(), l.view(),
                                              kChannels, kChannels);
}

int mxn(ConvolutionLayer& l) {
    return l.mxn();
}

// Takes the size with the border, 66 x 66, which must match the row width used to compute
// relative.
int samePadding(ConvolutionLayer& l) {
    return dl_rn_layer_convolution_same_padding(l.bordered.data(), l.out.data(), l.view(),
                                                kChannels, kChannels, kSide + 2, kSide + 2,
                                                l.relative);
}

int perPixel(ConvolutionLayer& l) {
    return dl_rn_forward_propagations_typical(l.bordered.data(), kSide, kSide, l.out.data(),
                                              l.view(), kChannels, kChannels, l.table.data());
}

BENCHMARK_TEMPLATE(BM_Convolution64x64x8, plain);
BENCHMARK_TEMPLATE(BM_Convolution64x64x8, stride1);
BENCHMARK_TEMPLATE(BM_Convolution64x64x8, mxn);
BENCHMARK_TEMPLATE(BM_Convolution64x64x8, samePadding);
BENCHMARK_TEMPLATE(BM_Convolution64x64x8, perPixel);

// The plain layer's time over the bordered m x n layer's, measured side by side.
void BM_Convolution64x64x8PlainOverFastest(benchmark::State& state) {
    ConvolutionLayer layer;
    // Both sums run over the whole loop, so the counter is a ratio of totals, not an average of
    // per-pass ratios.
    double plainSeconds = 0;
    double fastSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layer.plain());
        // One reading ends the first interval and starts the second, so the two runs are timed
        // back to back.
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layer.mxn());
        const auto end = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(middle - start).count();
        fastSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Above 1 means the plain layer is slower: 3 s against 1.5 s gives 2. The test avoids dividing
    // by zero.
    state.counters["ratio"] = fastSeconds > 0 ? plainSeconds / fastSeconds : 0;
}
BENCHMARK(BM_Convolution64x64x8PlainOverFastest);

}  // namespace
