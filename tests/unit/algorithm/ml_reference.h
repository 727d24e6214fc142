#ifndef TESTS_UNIT_ALGORITHM_ML_REFERENCE_H
#define TESTS_UNIT_ALGORITHM_ML_REFERENCE_H

// The networks' layers written out plainly in 64 bits, reading a weight table
// from its start: an oracle for whole networks on random weights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace mlref {

using V = std::vector<int32_t>;

// Channels of w x h values; zero outside.
struct Tensor {
    int c, w, h;
    std::vector<int64_t> v;
    int64_t at(int ch, int x, int y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0
                                                  : v[(static_cast<size_t>(ch) * h + y) * w + x];
    }
};

class Reference {
  public:
    explicit Reference(const V& table) : table_(table) {}

    // A k x k convolution (k = 3 or 5) with a zero border of k / 2, windows
    // centred on every stride-th value, ReLU rounding; a residual layer adds its
    // input.
    Tensor conv(const Tensor& in, int O, int stride = 1, bool residual = false, int k = 3) {
        Tensor out{O, (in.w + stride - 1) / stride, (in.h + stride - 1) / stride, {}};
        const int taps = k * k;
        const size_t biases = offset_ + static_cast<size_t>(O) * in.c * taps;
        for (int o = 0; o < O; ++o) {
            for (int y = 0; y < out.h; ++y) {
                for (int x = 0; x < out.w; ++x) {
                    int64_t acc = int64_t{table_[biases + o]} * 256;
                    for (int i = 0; i < in.c; ++i) {
                        for (int t = 0; t < taps; ++t) {
                            acc +=
                                table_[offset_ + (static_cast<size_t>(o) * in.c + i) * taps + t] *
                                in.at(i, stride * x + t % k - k / 2, stride * y + t / k - k / 2);
                        }
                    }
                    check(acc);
                    out.v.push_back(relu(acc) + (residual ? in.at(o, x, y) : 0));
                }
            }
        }
        offset_ = biases + O;
        return out;
    }

    // A 3 x 3 convolution without a border: (w - 2) x (h - 2).
    Tensor valid(const Tensor& in, int O) {
        Tensor out{O, in.w - 2, in.h - 2, {}};
        const size_t biases = offset_ + static_cast<size_t>(O) * in.c * 9;
        for (int o = 0; o < O; ++o) {
            for (int y = 0; y < out.h; ++y) {
                for (int x = 0; x < out.w; ++x) {
                    int64_t acc = int64_t{table_[biases + o]} * 256;
                    for (int i = 0; i < in.c; ++i) {
                        for (int t = 0; t < 9; ++t) {
                            acc += table_[offset_ + (static_cast<size_t>(o) * in.c + i) * 9 + t] *
                                   in.at(i, x + t % 3, y + t / 3);
                        }
                    }
                    check(acc);
                    out.v.push_back(relu(acc));
                }
            }
        }
        offset_ = biases + O;
        return out;
    }

    // 2 x 2 maximum, step 2; rounding up pools a lone last column or row alone.
    static Tensor pool(const Tensor& in, bool up = false) {
        const int ow = up ? (in.w + 1) / 2 : in.w / 2;
        const int oh = up ? (in.h + 1) / 2 : in.h / 2;
        Tensor out{in.c, ow, oh, {}};
        for (int ch = 0; ch < in.c; ++ch) {
            for (int y = 0; y < oh; ++y) {
                for (int x = 0; x < ow; ++x) {
                    int64_t best = in.at(ch, 2 * x, 2 * y);
                    for (int d = 1; d < 4; ++d) {
                        const int sx = 2 * x + d % 2;
                        const int sy = 2 * y + d / 2;
                        if (sx < in.w && sy < in.h) {
                            best = std::max(best, in.at(ch, sx, sy));
                        }
                    }
                    out.v.push_back(best);
                }
            }
        }
        return out;
    }

    // Position by position, all channels of a position together.
    static Tensor flatten(const Tensor& in) {
        Tensor out{1, in.c * in.w * in.h, 1, {}};
        for (int k = 0; k < in.w * in.h; ++k) {
            for (int ch = 0; ch < in.c; ++ch) {
                out.v.push_back(in.v[static_cast<size_t>(ch) * in.w * in.h + k]);
            }
        }
        return out;
    }

    // Channel after channel.
    static Tensor flattenChannels(const Tensor& in) {
        return Tensor{1, in.c * in.w * in.h, 1, in.v};
    }

    // Each product rounded to 1/256 (halves up), the sum with the bias floored.
    Tensor full(const Tensor& in, int O) {
        const size_t I = in.v.size();
        Tensor out{1, O, 1, {}};
        for (int o = 0; o < O; ++o) {
            int64_t sum = table_[offset_ + O * I + o];
            for (size_t i = 0; i < I; ++i) {
                sum += floorDiv(in.v[i] * table_[offset_ + o * I + i] + 128, 256);
            }
            check(sum);
            out.v.push_back(floorDiv(sum, 256));
        }
        offset_ += O * (I + 1);
        return out;
    }

    // The signs of O sums that start at the bias times 256: 1 for 0 or more.
    std::vector<unsigned char> binarize(const Tensor& in, int O) {
        const size_t I = in.v.size();
        std::vector<unsigned char> bits;
        for (int o = 0; o < O; ++o) {
            int64_t sum = int64_t{table_[offset_ + O * I + o]} * 256;
            for (size_t i = 0; i < I; ++i) {
                sum += in.v[i] * table_[offset_ + o * I + i];
            }
            bits.push_back(sum >= 0 ? 1 : 0);
        }
        offset_ += O * (I + 1);
        return bits;
    }

    static Tensor relu(Tensor t) {
        for (auto& x : t.v) {
            x = std::max<int64_t>(x, 0);
        }
        return t;
    }

    // The ReLU rounding of a convolution sum.
    static int64_t relu(int64_t acc) { return acc <= 0 ? 0 : (acc + 32768) >> 16; }

    // Table value `index` from the current position on.
    int64_t weight(size_t index) const { return table_[offset_ + index]; }
    void skip(size_t values) { offset_ += values; }
    size_t consumed() const { return offset_; }

    // The library sums in 32 bits: the weights here keep every sum well inside.
    static void check(int64_t v) { EXPECT_LT(v < 0 ? -v : v, int64_t{1} << 30); }

  private:
    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    const V& table_;
    size_t offset_ = 0;
};

inline Tensor input(int c, int w, int h, int32_t low, int32_t high, unsigned seed) {
    const V values = randomValues(static_cast<size_t>(c * w * h), low, high, seed);
    return Tensor{c, w, h, std::vector<int64_t>(values.begin(), values.end())};
}

// Small taps keep the convolutions' sums inside 32 bits; the fully connected
// layers from `convValues` on get weights large enough that every value they
// read moves their outputs.
inline V mixedTable(size_t convValues, size_t values, unsigned seed) {
    V table = randomValues(convValues, -2500, 2500, seed);
    const V heads = randomValues(values - convValues, -60000, 60000, seed + 1);
    table.insert(table.end(), heads.begin(), heads.end());
    return table;
}

inline V narrowed(const Tensor& t) {
    return V(t.v.begin(), t.v.end());
}

// Positions [x0, x1) x [y0, y1) of a strip.
struct Region {
    int x0, x1, y0, y1;
};
using Maps = std::vector<std::vector<int64_t>>;

// One 3 x 3 layer of a boundary network over a strip `width` x `rows`: O maps
// computed at the positions of `out` and zero elsewhere, reading zeros outside
// the strip (the input maps are zero outside the positions their layer
// computed, as the zero borders of the network's planes are).
inline Maps stripLayer(const Maps& in, int width, int rows, Region out, const V& table,
                       size_t offset, int O) {
    const int I = static_cast<int>(in.size());
    Maps maps(static_cast<size_t>(O), std::vector<int64_t>(static_cast<size_t>(width * rows), 0));
    for (int o = 0; o < O; ++o) {
        for (int y = out.y0; y < out.y1; ++y) {
            for (int x = out.x0; x < out.x1; ++x) {
                int64_t acc = int64_t{table[convBiasAt(offset, I, O, o)]} * 256;
                for (int i = 0; i < I; ++i) {
                    for (int t = 0; t < 9; ++t) {
                        const int sx = x + t % 3 - 1;
                        const int sy = y + t / 3 - 1;
                        if (sx >= 0 && sx < width && sy >= 0 && sy < rows) {
                            acc += in[i][sy * width + sx] * table[tapAt(offset, I, o, i, t)];
                        }
                    }
                }
                Reference::check(acc);
                maps[o][y * width + x] = Reference::relu(acc);
            }
        }
    }
    return maps;
}

}  // namespace mlref

#endif
