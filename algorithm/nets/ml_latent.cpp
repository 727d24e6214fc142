/*
 * Evaluates networks over short number vectors. The record networks first build eight scaled
 * inputs, run a fully connected chain and map its single output to a result; the sample network
 * runs two hand-written filter stages before its chain. Results are written after the chain
 * succeeds, and the return value is the weight count consumed or a failure code.
 */
#include "algorithm/nets/ml_latent.h"

#include "algorithm/nets/dl_kernel.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

using dl_kernel::s32;
using dl_kernel::u32;

constexpr int kSamples = 40;    // taps of a stage-1 filter, samples of a window
constexpr int kWindows = 20;    // ten a row
constexpr int kFilters = 8;     // stage 1
constexpr int kPositions = 10;  // stage 2 reads the 160 stage-1 values as 16 x 10
constexpr int kChannels = 16;   // stage 2, in and out
// Taps of all filters come first, then one bias each: 320 + 8 = 328 values here and 256 + 16 = 272
// for stage 2.
constexpr int kStage1 = kFilters * kSamples + kFilters;
constexpr int kStage2 = kChannels * kChannels + kChannels;
inline constexpr ml_step kCnnLatentHeadSteps[] = {ml_full(64), ml_relu(), ml_full(32), ml_relu(),
                                                  ml_full(2)};
static_assert(kStage1 + kStage2 +
                      ml_chain_weights(kCnnLatentHeadSteps,
                                       ml_shape{1, kChannels* kPositions, 1}) ==
                  kCnnLatent2x400Weights,
              "the sample network's table");

void latentInputs(const int32_t r[12], int32_t in[8]) {
    const int32_t values[8] = {r[4],
                               r[7],
                               r[9],
                               r[11],
                               ml_difference(r[3], r[4]),
                               ml_difference(r[6], r[7]),
                               ml_difference(r[8], r[9]),
                               ml_difference(r[10], r[11])};
    for (int k = 0; k < 8; ++k) {
        // Multiplies by 256 in unsigned arithmetic, which is defined for negative values too: r3 =
        // 5 and r4 = 7 give -2, stored as -512.
        in[k] = s32(u32(values[k]) << 8);
    }
}

// One filter's sum over `count` inputs `stride` apart, with the ReLU rounding.
int32_t filter(const int32_t* in, int count, int stride, dl_weights w, size_t taps, size_t bias) {
    // The sum is unsigned so that an overflow wraps instead of being undefined.
    uint32_t sum = u32(dl_kernel::biasStart(dl_weight(w, bias)));
    for (int k = 0; k < count; ++k) {
        sum += u32(in[k * stride]) * u32(dl_weight(w, taps + k));
    }
    return dl_kernel::reluRound(s32(sum));
}

}  // namespace

int ml_fc4(const int32_t inputs[6], dl_weights weights, int32_t* output) {
    return ml_run_chain(kFc4Steps, inputs, ml_shape{1, 6, 1}, weights, output, 1);
}

int ml_fc3_latent_12(const int32_t record[12], dl_weights weights, int* result) {
    int32_t in[8];
    latentInputs(record, in);
    int32_t out = 0;
    const int used = ml_run_chain(kFc3Latent12Steps, in, ml_shape{1, 8, 1}, weights, &out, 1);
    if (used >= 0) {
        *result = out > 0 ? 1 : 0;
    }
    return used;
}

int ml_fc6_latent_12(const int32_t record[12], dl_weights weights, int* result) {
    int32_t in[8];
    latentInputs(record, in);
    int32_t x = 0;
    const int used = ml_run_chain(kFc6Latent12Steps, in, ml_shape{1, 8, 1}, weights, &x, 1);
    if (used < 0) {
        return used;
    }
    // The bounds keep the index within 0 to 1599 and make -x safe to form. By the table's formula,
    // 256 reads 187 and -256 gives 255 - 187 = 68.
    if (x >= 0) {
        *result = x < kSigmoid2e8Entries ? sigmoid_2e8[x] : 255;
    } else {
        *result = x > -kSigmoid2e8Entries ? 255 - sigmoid_2e8[-x] : 0;
    }
    return used;
}

// Stage 1 fills 8 x 20 values (filter, window), which stage 2 reads as 16
// channels of 10 positions; its 16 x 10 values go to the head position-major.
int ml_cnn_latent_2x400(const int32_t samples[800], dl_weights weights, int32_t* result) {
    // The filters below read weights directly, so the whole table, head included, must be present
    // before they start.
    if (weights.count < static_cast<size_t>(kCnnLatent2x400Weights)) {
        return G3_ERR_LENGTH;
    }
    // One allocation holds both stages, 160 values each, so a single KSFree releases them.
    int32_t* stage1 = static_cast<int32_t*>(KSCAlloc(2 * kChannels * kPositions, sizeof(int32_t)));
    if (stage1 == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int32_t* stage2 = stage1 + kChannels * kPositions;
    for (int f = 0; f < kFilters; ++f) {
        for (int w = 0; w < kWindows; ++w) {
            // Windows do not overlap: window w starts at sample 40 w, and windows 10 to 19 cover
            // the second row.
            stage1[f * kWindows + w] = filter(samples + w * kSamples, kSamples, 1, weights,
                                              f * kSamples, kFilters * kSamples + f);
        }
    }
    for (int g = 0; g < kChannels; ++g) {
        for (int p = 0; p < kPositions; ++p) {
            // With a stride of 10, channel k at position p is stage-1 value 10 k + p, so each
            // filter supplies two channels, one per sample row. Channel 3 at position 4 is value
            // 34: filter 1, window 14.
            stage2[p * kChannels + g] =
                filter(stage1 + p, kChannels, kPositions, weights, kStage1 + g * kChannels,
                       kStage1 + kChannels * kChannels + g);
        }
    }
    int32_t out[2];
    const int used =
        ml_run_chain(kCnnLatentHeadSteps, stage2, ml_shape{1, kChannels * kPositions, 1},
                     dl_weights_after(weights, kStage1 + kStage2), out, 2);
    // Freed before the status test so that the failure path releases it too.
    KSFree(stage1);
    if (used < 0) {
        return used;
    }
    *result = ml_difference(out[1], out[0]);
    // The chain counts just its own 12450 values; the 328 and 272 read by hand complete the 13050.
    return kStage1 + kStage2 + used;
}
