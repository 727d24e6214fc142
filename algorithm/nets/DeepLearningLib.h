#ifndef ALGORITHM_NETS_DEEPLEARNINGLIB_H
#define ALGORITHM_NETS_DEEPLEARNINGLIB_H

// Layer kernels of the algorithm's fixed-point networks.
//
// Activations are signed 32-bit values (16-bit where named _s16) in packed
// planes (width x height, row after row, channel after channel) or in bordered
// planes ((w + 2) x (h + 2) with a zero border of one value). A convolution
// output starts at bias << 8, adds input x tap over every input and tap (a tap of
// 65536 weighs 1) and ends with the ReLU rounding: 0 for v <= 0, else
// (v + 0x8000) >> 16. All sums wrap at 32 bits.
//
// A layer of O outputs over I inputs with K taps a window reads O x I x K taps
// (output-major, then input, then the window row-major) and then O biases, and
// returns that count, O x (K x I + 1), so the network can step its view on. A
// layer returns instead, before it writes anything:
//   G3_ERR_LENGTH    the weight view is shorter than its shape, or I or O < 0;
//   G3_ERR_ARGUMENT  a negative size, a stride or mode below 1 where it divides;
// and G3_ERR_NO_MEMORY when a bordered copy cannot be had, its output then
// incomplete. Per-channel functions return 0 or the same codes.
// Outputs are the caller's and must not overlap the inputs.

#include <cstdint>

#include "algorithm/nets/dl_weights.h"

// Zero borders.
int32_t* dl_create_padding(const int32_t* in, int width, int height);
int32_t* dl_create_padding_flexible(const int32_t* in, int width, int height, int top, int bottom,
                                    int left, int right);
void dl_create_multiple_padding(const int32_t* in, int32_t* out, int channels, int width,
                                int height, int pad);
void dl_create_multiple_padding_s16(const int16_t* in, int16_t* out, int channels, int width,
                                    int height, int pad);
int dl_shrink_multiple_padding(int32_t* buf, int channels, int width, int height, int pad);

// Window passes on one packed W x H plane: accumulate into out, no bias, no
// rounding; windows every `stride` values while they fit, results row by row.
void dl_rn_convolution(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                       int stride);
void dl_rn_convolution_stride1_s16(const int16_t* in16, int W, int H, int32_t* out,
                                   const int32_t* taps);
void dl_rn_convolution_kernal_5(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride);
void dl_rn_convolution_dilation(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride);
void dl_rn_convolution_vertical(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                                int stride);
void dl_rn_convolution_horizontal(const int32_t* in, int W, int H, int32_t* out,
                                  const int32_t* taps, int stride);
void dl_rn_convolution_uint8(const int32_t* in, int W, int H, int32_t* out, const int32_t* taps,
                             int stride, float scale);
void dl_convolution(const int32_t* in, int n, int32_t* out, const int32_t* taps);

// 3 x 3 layers on packed planes with a zero border of 1; output planes of
// ceil(width / stride) x ceil(height / stride).
int dl_rn_forward_propagations(const int32_t* in, int width, int height, int32_t* out,
                               dl_weights weights, int I, int O, int stride);
int dl_rn_forward_propagation(const int32_t* in, int width, int height, int32_t* out, int count,
                              dl_weights taps, int I, int32_t bias, int stride);
int dl_rn_forward_propagations_stride1(const int32_t* in, int width, int height, int32_t* out,
                                       dl_weights weights, int I, int O);
int dl_rn_forward_propagation_stride1(const int32_t* in, int width, int height, int32_t* out,
                                      int count, dl_weights taps, int I, int32_t bias,
                                      int32_t* work);
int dl_rn_forward_propagations_stride1_s16(const int16_t* in16, int width, int height, int32_t* out,
                                           dl_weights weights, int I, int O);
int dl_rn_forward_propagation_stride1_s16(const int16_t* in16, int width, int height, int32_t* out,
                                          int count, dl_weights taps, int I, int32_t bias,
                                          int16_t* work16);
// Border `pad` (0: the input itself); output planes as large as the window pass
// over the bordered plane makes them.
int dl_rn_forward_propagations_flexible_padding(const int32_t* in, int width, int height,
                                                int32_t* out, dl_weights weights, int I, int O,
                                                int stride, int pad);
int dl_rn_forward_propagation_flexible_padding(const int32_t* in, int width, int height,
                                               int32_t* out, int count, dl_weights taps, int I,
                                               int32_t bias, int stride, int pad);
// Mode 1: border 1, stride 1. Mode 2: border on the right and bottom only,
// stride 2. Mode 3 and above: the rounded biases alone, ceil(size / mode) a side.
int dl_rn_forward_propagations_kstride(const int32_t* in, int width, int height, int32_t* out,
                                       dl_weights weights, int I, int O, int mode);
int dl_rn_forward_propagation_kstride(const int32_t* in, int width, int height, int32_t* out,
                                      int count, dl_weights taps, int I, int32_t bias, int mode);

// Further window shapes: 5 x 5 (border 2, 25 taps), dilated 3 x 3 (border 2,
// rounding without ReLU), one column or one row of the 3 x 3 window (3 taps;
// direction 1 the column), a float scale per output channel (start at the bias
// itself, negatives to 0, no shift), and square planes without a border.
int dl_rn_forward_propagations_kernal_5(const int32_t* in, int width, int height, int32_t* out,
                                        dl_weights weights, int I, int O, int stride);
int dl_rn_forward_propagation_kernal_5(const int32_t* in, int width, int height, int32_t* out,
                                       int count, dl_weights taps, int I, int32_t bias, int stride);
int dl_rn_forward_propagations_dialtion_linear(const int32_t* in, int width, int height,
                                               int32_t* out, dl_weights weights, int I, int O,
                                               int stride);
int dl_rn_forward_propagation_dialtion_linear(const int32_t* in, int width, int height,
                                              int32_t* out, int count, dl_weights taps, int I,
                                              int32_t bias, int stride);
int dl_rn_forward_propagations_one_dimension(const int32_t* in, int width, int height, int32_t* out,
                                             dl_weights weights, int I, int O, int stride,
                                             int direction);
int dl_rn_forward_propagation_one_dimension(const int32_t* in, int width, int height, int32_t* out,
                                            int count, dl_weights taps, int I, int32_t bias,
                                            int stride, int direction);
// `scales` holds one value for each of the O output channels.
int dl_rn_forward_propagations_uint8(const int32_t* in, int width, int height, int32_t* out,
                                     dl_weights weights, int I, int O, int stride,
                                     const float* scales);
int dl_rn_forward_propagation_uint8(const int32_t* in, int width, int height, int32_t* out,
                                    int count, dl_weights taps, float scale, int I, int32_t bias,
                                    int stride);
int dl_forward_propagations(const int32_t* in, int n, int32_t* out, dl_weights weights, int I,
                            int O);
int dl_forward_propagation(const int32_t* in, int n, int32_t* out, dl_weights taps, int I,
                           int32_t bias);

// 2 x 2 max pooling, step 2, on packed planes. Mode 1 or more rounds the output
// size up (a lone last column or row stands alone), 0 or less down (it is
// dropped). The input planes serve as scratch and are overwritten.
void _dl_max_pools_flexible(int32_t* in, int width, int height, int32_t* out, int channels,
                            int mode);
void _dl_max_pool_flexible(int32_t* in, int width, int height, int32_t* out, int mode);
void _dl_max_pools(int32_t* in, int width, int height, int32_t* out, int channels);
void dl_max_pools(int32_t* in, int n, int32_t* out, int channels);
void dl_max_pool(int32_t* in, int n, int32_t* out);

// Fully connected layers: O rows of I weights, then O biases; a bias of 256 or a
// product of 65536 adds 1. No activation.
int dl_rn_full_connect(const int32_t* in, int I, int32_t* out, dl_weights weights, int O);
int dl_rn_full_connect_32bit(const int32_t* in, int I, int32_t* out, dl_weights weights, int O);
int dl_rn_full_connect_int8(const int32_t* in, int I, int32_t* out, dl_weights weights, int O);
int dl_rn_full_connect_binarize(const int32_t* in, int I, unsigned char* bits, dl_weights weights,
                                int O);
// Input-major weights (I rows of O) and the O biases apart; returns the I x O
// weights consumed.
int dl_full_connect(const int32_t* in, int I, int32_t* out, dl_weights weights, int O,
                    dl_weights biases);

// Reshaping.
void flatten(const int32_t* in, int width, int height, int32_t* out, int channels);
void up_sampling(const int32_t* in, int width, int height, int32_t* out, int fx, int fy,
                 int channels);
int32_t* merge_layer(int32_t* buf, const int32_t* src, int width, int height, int have, int add);
void subpixel(const int32_t* in, int width, int height, int32_t* out, int channels);

// 3 x 3 layers on bordered planes. Relative tables hold nine offsets from the
// window centre; per-pixel tables nine offsets into the plane for every data
// pixel (dl_create_offset_typical). Offset tables are the caller's to get right.
int dl_rn_layer_convolution_same_padding(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                         int O, int W, int H, const int32_t* offsets);
int dl_rn_layer_convolution_valid_padding(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O, int W, int H, const int32_t* offsets,
                                          int flag);
void dl_create_offset_typical(int32_t* table, int w, int h);
void dl_rn_convolution_typical(const int32_t* in, int w, int h, int32_t* out, const int32_t* taps,
                               const int32_t* table);
int dl_rn_forward_propagation_typical(const int32_t* in, int w, int h, int32_t* out, int planeSize,
                                      dl_weights taps, int I, int32_t bias, const int32_t* table);
int dl_rn_forward_propagations_typical(const int32_t* in, int w, int h, int32_t* out,
                                       dl_weights weights, int I, int O, const int32_t* table);
int dl_rn_layer_convolution_typical(const int32_t* in, int w, int h, int32_t* out,
                                    dl_weights weights, int I, int O, const int32_t* table);
int dl_rn_layer_convolution_typical_8x8(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                        int O);
int dl_rn_layer_convolution_typical_9x9(const int32_t* in, int32_t* out, dl_weights weights, int I,
                                        int O);
int dl_rn_layer_convolution_typical_16x16(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O);
int dl_rn_layer_convolution_typical_16x16_s16(const int16_t* in, int32_t* out, dl_weights weights,
                                              int I, int O);
int dl_rn_layer_convolution_typical_18x18(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O);
int dl_rn_layer_convolution_typical_32x32(const int32_t* in, int32_t* out, dl_weights weights,
                                          int I, int O);
// Outputs ceil(w / stride) x ceil(h / stride) data, centred on every stride-th
// input data pixel.
int dl_rn_layer_convolution_typical_mxn(const int32_t* in, int w, int h, int32_t* out,
                                        dl_weights weights, int I, int O, int stride);

// Pooling and flattening of bordered planes; pooling overwrites the input data.
void dl_max_pool_typical(int32_t* in, int w, int h, int channels, int32_t* out);
void _dl_max_pools_flexible_typical(int32_t* in, int w, int h, int32_t* out, int channels,
                                    int mode);
void flatten_typical(const int32_t* in, int w, int h, int32_t* out, int channels);
void flatten_typical_type2(const int32_t* in, int w, int h, int32_t* out, int channels);

#endif
