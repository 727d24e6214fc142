#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using namespace dl_kernel;

namespace {

// Where a row-wise convolution reads and writes: `rows` output rows of `columns`
// values, output row r reading the input from inStart + r x step x inRow with
// windows `step` apart; planes inPlane and outPlane apart.
struct Geometry {
    ptrdiff_t inPlane;
    ptrdiff_t inRow;
    // The tap offsets count from here, so both must share one origin: relativeLayer uses the
    // window centre, borderedLayer the corner of the frame.
    ptrdiff_t inStart;
    ptrdiff_t outPlane;
    ptrdiff_t outRow;
    // Zero for packed output; for bordered output it skips the top row and the left cell.
    ptrdiff_t outStart;
    int columns;
    int rows;
    int step;
};

// Handles one output plane at a time: fill it with the bias start, add the windows of each input
// plane, then rectify and round. Rounding must wait until the last input is added, since the plane
// holds raw sums until then.
template <typename T>
int convolveRows(const T* in, int32_t* out, dl_weights weights, int I, int O, const Geometry& g,
                 const ptrdiff_t offsets[9]) {
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        // An empty output is a success that writes nothing.
        if (g.columns <= 0 || g.rows <= 0) {
            return 0;
        }
        int32_t* first = out + o * g.outPlane + g.outStart;
        for (int r = 0; r < g.rows; ++r) {
            fill(first + r * g.outRow, g.columns, biasStart(bias));
        }
        int32_t t[9];
        for (int i = 0; i < I; ++i) {
            // An output's weights lie in groups of 9, one group for each input plane in order.
            readTaps(taps, static_cast<size_t>(i) * 9, t, 9);
            const T* src = in + i * g.inPlane + g.inStart;
            for (int r = 0; r < g.rows; ++r) {
                // The step applies to rows as well as columns: with step 2, output row 3 starts at
                // input row 6.
                addWindow(first + r * g.outRow, src + r * g.step * g.inRow, g.columns, g.step, t,
                          offsets, 9);
            }
        }
        for (int r = 0; r < g.rows; ++r) {
            reluRoundAll(first + r * g.outRow, g.columns);
        }
        return 0;
    });
}

// Relative offsets from the window centre; the centres are the interior of each
// W x H input plane.
int relativeLayer(const int32_t* in, int32_t* out, dl_weights weights, int I, int O, int W, int H,
                  const int32_t* offsets, bool bordered) {
    if (W < 0 || H < 0) {
        return G3_ERR_ARGUMENT;
    }
    // A side below 3 has no interior, which empties the output in both directions. A 5 x 4 input
    // gives 3 x 2 values.
    const int columns = W < 3 || H < 3 ? 0 : W - 2;
    const int rows = W < 3 || H < 3 ? 0 : H - 2;
    const ptrdiff_t packed = area(columns, rows);
    // Windows are centred on the first interior cell, W + 1. Bordered output keeps the W x H
    // layout and puts each value at its window's centre; packed output stores the interior values
    // without gaps.
    const Geometry g{area(W, H),
                     W,
                     static_cast<ptrdiff_t>(W) + 1,
                     bordered ? area(W, H) : packed,
                     bordered ? W : columns,
                     bordered ? static_cast<ptrdiff_t>(W) + 1 : 0,
                     columns,
                     rows,
                     1};
    ptrdiff_t relative[9];
    for (int t = 0; t < 9; ++t) {
        relative[t] = offsets[t];
    }
    return convolveRows(in, out, weights, I, O, g, relative);
}

// Bordered w x h inputs to bordered ceil(w / stride) x ceil(h / stride) outputs.
template <typename T>
int borderedLayer(const T* in, int w, int h, int32_t* out, dl_weights weights, int I, int O,
                  int stride) {
    if (badSize(w, h) || stride < 1) {
        return G3_ERR_ARGUMENT;
    }
    // Rounding up keeps the last partial step: 9 columns at stride 2 give 5 outputs, with windows
    // starting at 0, 2, 4, 6 and 8. The last one ends at column 10, the right edge of the bordered
    // row.
    const int ow = ceilDiv(w, stride);
    const int oh = ceilDiv(h, stride);
    const Geometry g{area(w + 2, h + 2),
                     w + 2,
                     0,
                     area(ow + 2, oh + 2),
                     ow + 2,
                     static_cast<ptrdiff_t>(ow) + 3,
                     ow,
                     oh,
                     stride};
    ptrdiff_t offsets[9];
    window3x3(w + 2, 1, offsets);
    return convolveRows(in, out, weights, I, O, g, offsets);
}

// Visits the data positions of a bordered w x h plane row by row.
template <typename Visit>
void forDataRows(int32_t* plane, int w, int h, Visit visit) {
    for (int y = 0; y < h; ++y) {
        // Steps over the frame: for w = 16 the first data row starts at index 19.
        visit(plane + static_cast<ptrdiff_t>(y + 1) * (w + 2) + 1);
    }
}

}  // namespace

// The output is packed, so each plane shrinks to (W - 2) x (H - 2) values.
int dl_rn_layer_convolution_same_padding(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                         int O, int W, int H, const int32_t* offsets) {
    return relativeLayer(in, out, weights, I, O, W, H, offsets, false);
}

// A nonzero flag keeps the W x H layout and leaves the frame cells unwritten; zero gives the
// packed layout of the function above.
int dl_rn_layer_convolution_valid_padding(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O, int W, int H, const int32_t* offsets,
                                          int flag) {
    return relativeLayer(in, out, weights, I, O, W, H, offsets, flag != 0);
}

// Writes 9 positions for each output value, so the table needs 9 * w * h entries. For w = 16, the
// value at x = 2, y = 1 has base 20 and reads 20..22, 38..40 and 56..58.
void dl_create_offset_typical(int32_t* table, int w, int h) {
    const int32_t W = w + 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int32_t base = y * W + x;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    *table++ = base + r * W + c;
                }
            }
        }
    }
}

// Adds one input plane to what the output already holds, so the bias must be in place before the
// first call. The table pointer runs on across rows and must match w and h.
void dl_rn_convolution_typical(const int32_t* in, int w, int h, int32_t* out, const int32_t* taps,
                               const int32_t* table) {
    forDataRows(out, w, h, [&](int32_t* row) {
        for (int x = 0; x < w; ++x, table += 9) {
            // Unsigned sums wrap on overflow, where signed ones would be undefined.
            uint32_t sum = 0;
            for (int t = 0; t < 9; ++t) {
                sum += u32(taps[t]) * u32(in[table[t]]);
            }
            row[x] = s32(u32(row[x]) + sum);
        }
    });
}

// Builds one output plane; planeSize is the distance between input planes in values.
int dl_rn_forward_propagation_typical(const int32_t* in, int w, int h, int32_t* out, int planeSize,
                                      dl_weights taps, int I, int32_t bias, const int32_t* table) {
    if (badSize(w, h)) {
        return G3_ERR_ARGUMENT;
    }
    if (I < 0 || taps.count / 9 < static_cast<size_t>(I)) {
        return G3_ERR_LENGTH;
    }
    // The bias fill has to come first and the rounding last, because the convolution calls between
    // them only add.
    forDataRows(out, w, h, [&](int32_t* row) { fill(row, w, biasStart(bias)); });
    int32_t t[9];
    for (int i = 0; i < I; ++i) {
        readTaps(taps, static_cast<size_t>(i) * 9, t, 9);
        dl_rn_convolution_typical(in + static_cast<ptrdiff_t>(i) * planeSize, w, h, out, t, table);
    }
    forDataRows(out, w, h, [&](int32_t* row) { reluRoundAll(row, w); });
    return 0;
}

int dl_rn_forward_propagations_typical(const int32_t* in, int w, int h, int32_t* out,
                                       dl_weights weights, int I, int O, const int32_t* table) {
    if (badSize(w, h)) {
        return G3_ERR_ARGUMENT;
    }
    // Input and output planes have the same bordered size, so one distance serves both.
    const ptrdiff_t plane = area(w + 2, h + 2);
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        return dl_rn_forward_propagation_typical(in, w, h, out + o * plane, static_cast<int>(plane),
                                                 taps, I, bias, table);
    });
}

// The same layer pixel by pixel, one accumulator per output value.
int dl_rn_layer_convolution_typical(const int32_t* in, int w, int h, int32_t* out,
                                    dl_weights weights, int I, int O, const int32_t* table) {
    if (badSize(w, h)) {
        return G3_ERR_ARGUMENT;
    }
    const ptrdiff_t plane = area(w + 2, h + 2);
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        // The table describes a single plane, so the walk starts again at its head for each
        // output.
        const int32_t* window = table;
        forDataRows(out + o * plane, w, h, [&](int32_t* row) {
            for (int x = 0; x < w; ++x, window += 9) {
                // Wrapping addition gives the same sum in any order, so this loop agrees with the
                // route that goes plane by plane.
                uint32_t sum = u32(biasStart(bias));
                for (int i = 0; i < I; ++i) {
                    const int32_t* src = in + i * plane;
                    for (int t = 0; t < 9; ++t) {
                        sum += u32(dl_weight(taps, static_cast<size_t>(i) * 9 + t)) *
                               u32(src[window[t]]);
                    }
                }
                row[x] = reluRound(s32(sum));
            }
        });
        return 0;
    });
}

// The 8 x 8 is the data size; each plane in memory is 10 x 10 with its frame. The other fixed
// sizes below follow the same rule.
int dl_rn_layer_convolution_typical_8x8(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                        int O) {
    return borderedLayer(in, 8, 8, out, weights, I, O, 1);
}

int dl_rn_layer_convolution_typical_9x9(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                        int O) {
    return borderedLayer(in, 9, 9, out, weights, I, O, 1);
}

int dl_rn_layer_convolution_typical_16x16(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O) {
    return borderedLayer(in, 16, 16, out, weights, I, O, 1);
}

// Reads int16 planes directly; the sums and the output are still int32.
int dl_rn_layer_convolution_typical_16x16_s16(const int16_t* in, int32_t* out, dl_weights weights,
                                              int I, int O) {
    return borderedLayer(in, 16, 16, out, weights, I, O, 1);
}

int dl_rn_layer_convolution_typical_18x18(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O) {
    return borderedLayer(in, 18, 18, out, weights, I, O, 1);
}

int dl_rn_layer_convolution_typical_32x32(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O) {
    return borderedLayer(in, 32, 32, out, weights, I, O, 1);
}

// Takes any size and a stride. Planes of 16 x 12 at stride 2 give 8 x 6 values, stored in planes
// of 10 x 8.
int dl_rn_layer_convolution_typical_mxn(const int32_t* in, int w, int h, int32_t* out,
                                        dl_weights weights, int I, int O, int stride) {
    return borderedLayer(in, w, h, out, weights, I, O, stride);
}
