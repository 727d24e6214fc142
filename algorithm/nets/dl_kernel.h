#ifndef ALGORITHM_NETS_DL_KERNEL_H
#define ALGORITHM_NETS_DL_KERNEL_H

// The arithmetic and loop shapes every layer kernel shares. All sums wrap at 32
// bits: they run on unsigned values and are stored back as two's complement.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace dl_kernel {

// Taps of the largest window (5 x 5).
constexpr int kMaxTaps = 25;

inline uint32_t u32(int32_t v) {
    return static_cast<uint32_t>(v);
}

inline int32_t s32(uint32_t v) {
    return static_cast<int32_t>(v);
}

// The start of a convolution output: the bias moved to the activations' scale.
inline int32_t biasStart(int32_t bias) {
    return s32(u32(bias) << 8);
}

inline int32_t reluRound(int32_t v) {
    return v <= 0 ? 0 : s32(u32(v) + 0x8000u) >> 16;
}

inline int32_t linearRound(int32_t v) {
    return s32(u32(v) + 0x8000u) >> 16;
}

void fill(int32_t* out, ptrdiff_t count, int32_t value);
void reluRoundAll(int32_t* v, ptrdiff_t count);
void linearRoundAll(int32_t* v, ptrdiff_t count);

// How a convolution output ends: ReLU rounding, rounding alone, or negatives
// cleared with no shift.
enum class OutputRule { Relu, Linear, Positive };
void applyRule(int32_t* v, ptrdiff_t count, OutputRule rule);

// Values a layer of O outputs over I inputs with K taps a window consumes,
// O x (K x I + 1); G3_ERR_LENGTH when the counts are negative or the view is
// shorter.
int layerSize(dl_weights w, int inputs, int outputs, int taps);

// Decodes `count` values from `offset` on; the caller has checked the view.
void readTaps(dl_weights w, size_t offset, int32_t* taps, int count);

// Output positions along one side of a window pass: corners 0, stride, ...
// below length - span + 1.
inline int windowCount(int length, int span, int stride) {
    return length < span || stride < 1 ? 0 : (length - span) / stride + 1;
}

// Loops over values run in blocks of kBlock and then singly: the fixed block
// length lets the compiler vectorise them at every optimisation level.
constexpr int kBlock = 8;

// out[x] += sum over t of taps[t] x src[x + offsets[t]] for x < count. The nine
// sources stay plain locals derived from the restrict pointer, so the compiler
// knows they never alias the output.
template <typename T>
inline void addWindow9(int32_t* __restrict out, const T* __restrict src, ptrdiff_t count,
                       const int32_t* taps, const ptrdiff_t* offsets) {
    const T* s0 = src + offsets[0];
    const T* s1 = src + offsets[1];
    const T* s2 = src + offsets[2];
    const T* s3 = src + offsets[3];
    const T* s4 = src + offsets[4];
    const T* s5 = src + offsets[5];
    const T* s6 = src + offsets[6];
    const T* s7 = src + offsets[7];
    const T* s8 = src + offsets[8];
    const uint32_t t0 = u32(taps[0]), t1 = u32(taps[1]), t2 = u32(taps[2]);
    const uint32_t t3 = u32(taps[3]), t4 = u32(taps[4]), t5 = u32(taps[5]);
    const uint32_t t6 = u32(taps[6]), t7 = u32(taps[7]), t8 = u32(taps[8]);
    const ptrdiff_t blocked = count - count % kBlock;
    ptrdiff_t x = 0;
    for (; x < blocked; x += kBlock) {
        for (int k = 0; k < kBlock; ++k) {
            const ptrdiff_t i = x + k;
            const uint32_t sum = t0 * u32(s0[i]) + t1 * u32(s1[i]) + t2 * u32(s2[i]) +
                                 t3 * u32(s3[i]) + t4 * u32(s4[i]) + t5 * u32(s5[i]) +
                                 t6 * u32(s6[i]) + t7 * u32(s7[i]) + t8 * u32(s8[i]);
            out[i] = s32(u32(out[i]) + sum);
        }
    }
    for (; x < count; ++x) {
        const uint32_t sum = t0 * u32(s0[x]) + t1 * u32(s1[x]) + t2 * u32(s2[x]) + t3 * u32(s3[x]) +
                             t4 * u32(s4[x]) + t5 * u32(s5[x]) + t6 * u32(s6[x]) + t7 * u32(s7[x]) +
                             t8 * u32(s8[x]);
        out[x] = s32(u32(out[x]) + sum);
    }
}

// The same for any number of taps and a step between window positions, one tap
// after another.
template <typename T>
inline void addWindow(int32_t* __restrict out, const T* __restrict src, ptrdiff_t count,
                      ptrdiff_t step, const int32_t* taps, const ptrdiff_t* offsets, int tapCount) {
    if (step == 1 && tapCount == 9) {
        addWindow9(out, src, count, taps, offsets);
        return;
    }
    for (int t = 0; t < tapCount; ++t) {
        const T* s = src + offsets[t];
        const uint32_t tap = u32(taps[t]);
        const ptrdiff_t blocked = count - count % kBlock;
        ptrdiff_t x = 0;
        for (; x < blocked; x += kBlock) {
            for (int k = 0; k < kBlock; ++k) {
                out[x + k] = s32(u32(out[x + k]) + tap * u32(s[(x + k) * step]));
            }
        }
        for (; x < count; ++x) {
            out[x] = s32(u32(out[x]) + tap * u32(s[x * step]));
        }
    }
}

// One window pass over a packed W x H plane: window corners every `stride`
// values while the window of `span` x `span` fits, results written row after row.
template <typename T>
void windowPass(const T* in, int W, int H, int32_t* out, const int32_t* taps,
                const ptrdiff_t* offsets, int tapCount, int span, int stride) {
    const int ow = windowCount(W, span, stride);
    const int oh = windowCount(H, span, stride);
    for (int y = 0; y < oh; ++y) {
        addWindow(out + static_cast<ptrdiff_t>(y) * ow, in + static_cast<ptrdiff_t>(y) * stride * W,
                  ow, stride, taps, offsets, tapCount);
    }
}

// Tap offsets of a 3 x 3 window from its top-left corner in a plane W wide,
// the taps `spacing` values apart.
void window3x3(ptrdiff_t W, ptrdiff_t spacing, ptrdiff_t offsets[9]);

// ceil(length / step) for length >= 0 and step >= 1.
inline int ceilDiv(int length, int step) {
    return length == 0 ? 0 : (length - 1) / step + 1;
}

// Runs channel(o, taps, bias) for every output channel o with its K x I taps and
// its bias; returns the layer's count, or the refusal or first failure.
template <typename Channel>
int forEachOutput(dl_weights w, int inputs, int outputs, int tapCount, Channel channel) {
    const int size = layerSize(w, inputs, outputs, tapCount);
    if (size < 0) {
        return size;
    }
    const size_t perOutput = static_cast<size_t>(tapCount) * static_cast<size_t>(inputs);
    const size_t biases = perOutput * static_cast<size_t>(outputs);
    for (int o = 0; o < outputs; ++o) {
        const int result = channel(o, dl_weights_slice(w, o * perOutput, perOutput),
                                   dl_weight(w, biases + static_cast<size_t>(o)));
        if (result < 0) {
            return result;
        }
    }
    return size;
}

// One output plane of `count` values: the start value, then pass(i, taps) for
// every input channel i with its decoded taps (false: out of memory), then the
// output rule. 0, G3_ERR_LENGTH for too few taps, or G3_ERR_NO_MEMORY.
template <typename Pass>
int channelPass(int32_t* out, ptrdiff_t count, dl_weights taps, int inputs, int tapCount,
                int32_t start, OutputRule rule, Pass pass) {
    if (inputs < 0 || taps.count / static_cast<size_t>(tapCount) < static_cast<size_t>(inputs)) {
        return G3_ERR_LENGTH;
    }
    if (count <= 0) {
        return 0;
    }
    fill(out, count, start);
    int32_t t[kMaxTaps];
    for (int i = 0; i < inputs; ++i) {
        readTaps(taps, static_cast<size_t>(i) * tapCount, t, tapCount);
        if (!pass(i, t)) {
            return G3_ERR_NO_MEMORY;
        }
    }
    applyRule(out, count, rule);
    return 0;
}

// A new zero-filled plane with a border of `pad` around a copy of `in`, or null.
int32_t* borderedCopy(const int32_t* in, int width, int height, int pad);

// Runs window(plane, W, H) on a zero-bordered copy of a packed plane (border
// `pad`; 0 uses the plane itself). False when the copy cannot be had.
template <typename Window>
bool withBorder(const int32_t* in, int width, int height, int pad, Window window) {
    if (pad == 0) {
        window(in, width, height);
        return true;
    }
    int32_t* plane = borderedCopy(in, width, height, pad);
    if (plane == nullptr) {
        return false;
    }
    window(plane, width + 2 * pad, height + 2 * pad);
    KSFree(plane);
    return true;
}

inline ptrdiff_t area(int width, int height) {
    return static_cast<ptrdiff_t>(width) * height;
}

inline bool badSize(int width, int height) {
    return width < 0 || height < 0;
}

// A layer whose output planes are ceil(width / stride) x ceil(height / stride):
// channel(offset, count, taps, bias, o) makes output channel o at out + offset.
template <typename Channel>
int stridedLayer(int width, int height, int stride, dl_weights weights, int inputs, int outputs,
                 int tapCount, Channel channel) {
    if (badSize(width, height) || stride < 1) {
        return G3_ERR_ARGUMENT;
    }
    const ptrdiff_t plane = area(ceilDiv(width, stride), ceilDiv(height, stride));
    return forEachOutput(weights, inputs, outputs, tapCount,
                         [&](int o, dl_weights taps, int32_t bias) {
                             return channel(o * plane, static_cast<int>(plane), taps, bias, o);
                         });
}

// One output plane from bordered copies (border `pad`) of the packed input
// planes: window(plane, W, H, taps) accumulates each into `out`.
template <typename Window>
int paddedChannel(const int32_t* in, int width, int height, int32_t* out, int count,
                  dl_weights taps, int inputs, int tapCount, int32_t start, OutputRule rule,
                  int pad, Window window) {
    if (badSize(width, height) || pad < 0) {
        return G3_ERR_ARGUMENT;
    }
    return channelPass(
        out, count, taps, inputs, tapCount, start, rule, [&](int i, const int32_t* t) {
            return withBorder(in + i * area(width, height), width, height, pad,
                              [&](const int32_t* plane, int W, int H) { window(plane, W, H, t); });
        });
}

}  // namespace dl_kernel

#endif
