#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using namespace dl_kernel;

namespace {

// The 32-bit and 16-bit forms of the one-work-plane layers.
void padInto(const int32_t* in, int32_t* work, int width, int height) {
    dl_create_multiple_padding(in, work, 1, width, height, 1);
}

void padInto(const int16_t* in, int16_t* work, int width, int height) {
    dl_create_multiple_padding_s16(in, work, 1, width, height, 1);
}

void windowStride1(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps) {
    dl_rn_convolution(in, W, H, out, taps, 1);
}

void windowStride1(const int16_t* in, int W, int H, int32_t* out, const int32_t* taps) {
    dl_rn_convolution_stride1_s16(in, W, H, out, taps);
}

// The work plane's border is zeroed once and never written.
template <typename T>
int stride1Channel(const T* in, int width, int height, int32_t* out, int count, dl_weights taps,
                   int I, int32_t bias, T* work) {
    // Only the sizes and the tap count are checked. The caller must keep count equal to width x
    // height and give work room for (width + 2) x (height + 2) values.
    if (badSize(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    return channelPass(out, count, taps, I, 9, biasStart(bias), OutputRule::Relu,
                       [&](int i, const int32_t* t) {
                           // Each input channel replaces the previous one inside the same border.
                           // A 4 x 3 input becomes a 6 x 5 plane, in which a 3 x 3 window at
                           // stride 1 fits 4 x 3 times.
                           padInto(in + i * area(width, height), work, width, height);
                           windowStride1(work, width + 2, height + 2, out, t);
                           return true;
                       });
}

template <typename T>
int stride1Layer(const T* in, int width, int height, int32_t* out, dl_weights weights, int I,
                 int O) {
    if (badSize(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    // The weight view is checked before the allocation, so a layer it cannot supply costs no
    // memory. forEachOutput repeats the check and supplies the returned count.
    const int size = layerSize(weights, I, O, 9);
    if (size < 0) {
        return size;
    }
    // One plane serves all outputs and inputs. Even a 0 x 0 input asks for 2 x 2 values, so null
    // means a failed allocation and not an empty request.
    T* work =
        static_cast<T*>(KSCAlloc(static_cast<size_t>(area(width + 2, height + 2)), sizeof(T)));
    if (work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const ptrdiff_t plane = area(width, height);
    // The result is held until the work plane is freed, so a failing channel releases it too.
    const int result = forEachOutput(weights, I, O, 9, [&](int o, dl_weights t, int32_t bias) {
        return stride1Channel(in, width, height, out + o * plane, static_cast<int>(plane), t, I,
                              bias, work);
    });
    KSFree(work);
    return result;
}

// Output sides of the kstride modes.
int kstrideSide(int length, int mode) {
    // Mode 2 counts windows on a side lengthened by one, so odd lengths round down: 8 gives (9 -
    // 3) / 2 + 1 = 4, but 7 gives (8 - 3) / 2 + 1 = 3. Lengths 0 and 1 give 0.
    if (mode == 1) {
        return length;
    }
    return mode == 2 ? windowCount(length + 1, 3, 2) : ceilDiv(length, mode);
}

}  // namespace

int dl_rn_forward_propagations(const int32_t* in, int width, int height, int32_t* out,
                               dl_weights weights, int I, int O, int stride) {
    // These plane sizes agree with the border of 1 used per channel: 7 values at stride 2 have (9
    // - 3) / 2 + 1 = 4 windows, which is 7 / 2 rounded up.
    return stridedLayer(width, height, stride, weights, I, O, 9,
                        [&](ptrdiff_t at, int count, dl_weights taps, int32_t bias, int) {
                            return dl_rn_forward_propagation(in, width, height, out + at, count,
                                                             taps, I, bias, stride);
                        });
}

// A fresh bordered copy for every input channel.
int dl_rn_forward_propagation(const int32_t* in, int width, int height, int32_t* out, int count,
                              dl_weights taps, int I, int32_t bias, int stride) {
    return dl_rn_forward_propagation_flexible_padding(in, width, height, out, count, taps, I, bias,
                                                      stride, 1);
}

int dl_rn_forward_propagations_stride1(const int32_t* in, int width, int height, int32_t* out,
                                       dl_weights weights, int I, int O) {
    return stride1Layer(in, width, height, out, weights, I, O);
}

int dl_rn_forward_propagation_stride1(const int32_t* in, int width, int height, int32_t* out,
                                      int count, dl_weights taps, int I, int32_t bias,
                                      int32_t* work) {
    // The caller owns work and must pass it with a zero border; it can then go from one output to
    // the next without clearing.
    return stride1Channel(in, width, height, out, count, taps, I, bias, work);
}

int dl_rn_forward_propagations_stride1_s16(const int16_t* in16, int width, int height, int32_t* out,
                                           dl_weights weights, int I, int O) {
    return stride1Layer(in16, width, height, out, weights, I, O);
}

int dl_rn_forward_propagation_stride1_s16(const int16_t* in16, int width, int height, int32_t* out,
                                          int count, dl_weights taps, int I, int32_t bias,
                                          int16_t* work16) {
    // Only the inputs and the work plane are 16 bits wide. Sums and outputs stay at 32 bits, so
    // start value and rounding match the 32-bit form.
    return stride1Channel(in16, width, height, out, count, taps, I, bias, work16);
}

// Output planes as large as the window pass over the bordered plane makes them,
// ((width + 2 pad - 2) / stride rounded up) a side.
int dl_rn_forward_propagations_flexible_padding(const int32_t* in, int width, int height,
                                                int32_t* out, dl_weights weights, int I, int O,
                                                int stride, int pad) {
    if (badSize(width, height) || stride < 1 || pad < 0) {
        return G3_ERR_ARGUMENT;
    }
    // A window that does not fit makes the plane empty: nothing is written, yet the layer still
    // returns its weight count.
    const ptrdiff_t plane =
        area(windowCount(width + 2 * pad, 3, stride), windowCount(height + 2 * pad, 3, stride));
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        return dl_rn_forward_propagation_flexible_padding(in, width, height, out + o * plane,
                                                          static_cast<int>(plane), taps, I, bias,
                                                          stride, pad);
    });
}

int dl_rn_forward_propagation_flexible_padding(const int32_t* in, int width, int height,
                                               int32_t* out, int count, dl_weights taps, int I,
                                               int32_t bias, int stride, int pad) {
    // The shifts at both ends belong together: a bias of 256 starts the plane at 65536, and the
    // closing round by 16 bits turns that into 1.
    return paddedChannel(in, width, height, out, count, taps, I, 9, biasStart(bias),
                         OutputRule::Relu, pad,
                         [&](const int32_t* plane, int W, int H, const int32_t* t) {
                             dl_rn_convolution(plane, W, H, out, t, stride);
                         });
}

int dl_rn_forward_propagations_kstride(const int32_t* in, int width, int height, int32_t* out,
                                       dl_weights weights, int I, int O, int mode) {
    if (badSize(width, height) || mode < 1) {
        return G3_ERR_ARGUMENT;
    }
    // This spacing must agree with the number of windows the one-channel function passes for the
    // same mode.
    const ptrdiff_t plane = area(kstrideSide(width, mode), kstrideSide(height, mode));
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        return dl_rn_forward_propagation_kstride(in, width, height, out + o * plane,
                                                 static_cast<int>(plane), taps, I, bias, mode);
    });
}

// Mode 2 borders the right and the bottom only; modes above 2 pass no window.
int dl_rn_forward_propagation_kstride(const int32_t* in, int width, int height, int32_t* out,
                                      int count, dl_weights taps, int I, int32_t bias, int mode) {
    if (badSize(width, height) || mode < 1) {
        return G3_ERR_ARGUMENT;
    }
    // Mode 2 puts the first window corner on the first input value; mode 1 puts it one row and one
    // column before.
    const int before = mode == 1 ? 1 : 0;
    return channelPass(
        out, count, taps, I, 9, biasStart(bias), OutputRule::Relu, [&](int i, const int32_t* t) {
            // Returning true keeps this from being reported as G3_ERR_NO_MEMORY. The plane then
            // holds only the rounded bias: 512 gives 2 everywhere.
            if (mode > 2) {
                return true;
            }
            int32_t* padded = dl_create_padding_flexible(in + i * area(width, height), width,
                                                         height, before, 1, before, 1);
            if (padded == nullptr) {
                return false;
            }
            dl_rn_convolution(padded, width + before + 1, height + before + 1, out, t, mode);
            // Freed before the next input channel, so one copy exists at a time.
            KSFree(padded);
            return true;
        });
}
