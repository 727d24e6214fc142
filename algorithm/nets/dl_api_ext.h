#ifndef ALGORITHM_NETS_DL_API_EXT_H
#define ALGORITHM_NETS_DL_API_EXT_H

// Further front ends of the networks: grey images, grid maps and short records
// turned into the planes one network takes, and its output turned back into
// pixels, bits, a class or a score. The weight table is the caller's and only
// read. Inputs too small for what a front end reads are refused before anything
// is read: front ends with a bounded result (a class, a decision, a score
// 0..100, ...) then return G3_ERR_ARGUMENT, or G3_ERR_NO_MEMORY when a plane
// cannot be had, and pass a network's own refusal on; front ends whose result is
// an unbounded network score give the neutral 0 instead, as the match
// predictors of dl_api.h do.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_weights.h"

// --- Version and image generators -------------------------------------------------

// Writes "1.0.2.31" and its terminator (9 bytes).
void get_ML_lib_version(char* version);

// dst (width x height, may be src) = the generator network's image of src, each
// output above 255 stored as 255. 0, or G3_ERR_ARGUMENT / G3_ERR_NO_MEMORY / the
// network's refusal with dst untouched.
int MLgenerate_WettoNormal(const unsigned char* src, unsigned char* dst, int width, int height,
                           dl_weights weights);
int MLgenerate_SuperResolution(const unsigned char* src, unsigned char* dst, int width, int height,
                               dl_weights weights);

// --- Image type and palm touch ----------------------------------------------------

// The 108 x 20 centre crop (top row (height - 20) / 2, left column (width - 108)
// / 2) of an image at least that large, mapped 2v - 255 (image type) or 20v -
// 2550 (palm touch).
constexpr int kCropWidth = 108;
constexpr int kCropHeight = 20;

// The class 0..5, or -1 when no class scores above 0.
int MLimage_type_VA616(const unsigned char* image, int width, int height, dl_weights weights);
// 1 when the first output is not below the second, else 0.
int MLpalm_touch_VA616(const unsigned char* image, int width, int height, dl_weights weights);
// 1 when the second class's percentage, stored in *probability, is below the
// threshold, else 0. *probability gets 0 when the network did not run.
int MLpalm_touch_general(const unsigned char* image, int width, int height, dl_weights weights,
                         int32_t* probability, int threshold);
int MLpalm_touch_general1C(const unsigned char* image, int width, int height, dl_weights weights,
                           int32_t* probability, int threshold);
// The caller's planes as they are: two of 108 x 20 (the two ints are not used),
// or one that must be 132 x 32 (-1 for another size).
int MLpalm_touch_general2C(const int32_t* planes, int unusedWidth, int unusedHeight,
                           dl_weights weights, int32_t* probability, int threshold);
int MLpalm_touch_ZU617(const int32_t* plane, int width, int height, dl_weights weights,
                       int32_t* probability, int threshold);

// --- Patch descriptors ------------------------------------------------------------

// The workspace the caller hands in.
constexpr size_t kMLDescriptor16WorkspaceBytes = 22720;

// Sets the 128 descriptor bits (least significant bit first) of a len x len
// patch (32, halved to 16 x 16 by 2 x 2 means, or 16) in `descriptor`, whose
// set bits stay set. 0, or G3_ERR_ARGUMENT for another len or a null pointer,
// or the network's refusal; the descriptor is then untouched.
int MLdescriptor_32(const unsigned char* patch, int len, dl_weights weights,
                    unsigned char* descriptor, void* workspace);
int MLdescriptor_16(const unsigned char* patch, int len, dl_weights weights,
                    unsigned char* descriptor, void* workspace);

// --- Match predictors on distance maps -----------------------------------------------

// D pair distances (65535: no pair) and S the second map, width x height each,
// as three planes: the coded distance (limit 486: (256 d + 243) / 486 up to 486;
// limit 128, for the _dist128 members: 2 d up to 128; 256 beyond; 0 without a
// pair), the validity (256, or -256 without a pair) and (S + 16) >> 5.
// Second output minus first; 0 for maps of another size than the network's or
// when the network refuses. ZE713: 36 x 36, 46 x 46, 51 x 51; RA516: 20 x 16.
int MLmatch_predict_ZE713_36p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights);
int MLmatch_predict_ZE713_46p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights);
int MLmatch_predict_ZE713_51p_dist128(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights);
int MLmatch_predict_RA516_Embedded(const uint16_t* D, const uint16_t* S, int width, int height,
                                   dl_weights weights);
// 31 x 31 maps, distances coded with the limit 128.
int MLmatch_predict_G6_31p_dist128_Nm(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights);
int MLmatch_predict_G6_31p_dist128_N(const uint16_t* D, const uint16_t* S, int width, int height,
                                     dl_weights weights);
// 45 x 8 maps; the fourth plane of _ch4 is the byte map times 256.
int MLmatch_predict_VA616_45x8(const uint16_t* D, const uint16_t* S, int width, int height,
                               dl_weights weights);
int MLmatch_predict_VA616_45x8_ch4(const uint16_t* D, const uint16_t* S, const uint8_t* bytes,
                                   int width, int height, dl_weights weights);

// --- Coverage checks ------------------------------------------------------------

// Score 0..100 of a 57 x 46 image (the ints are not used), or of a width x
// height image (the network takes 116 x 20); the network's refusal, or
// G3_ERR_ARGUMENT for a null image.
int MLvdm_check(const unsigned char* image, int unusedWidth, int unusedHeight, dl_weights weights);
int MLvdm_528_check_crop_116(const unsigned char* image, int width, int height, dl_weights weights);

// --- Latent, compatibility and block-quality predictors ------------------------------

// ml_fc4 of the six values times 256; 0 when the network refuses.
int MLlatent_predict(int a, int b, int c, int d, int e, int f, dl_weights weights);
// 0..255, or the network's refusal.
int MLlatent_predict_G5_pair(const int32_t record[12], dl_weights weights);
// `parameters`: the offset o, the divisor d, then the network's table. The four
// diagonals of two 200 x 200 maps as ((v - o) x 256) / d through the network:
// its result / 256 + 127, limited to 0..255. G3_ERR_ARGUMENT for another size, a
// d of 0 or a null map; or the network's refusal.
int MLlatent_predict_G5_diagonal_pixels(const uint16_t* P, const uint16_t* Q, int width, int height,
                                        dl_weights parameters);
// The central window of 100 x 100 values of two maps of row length s and height
// h (both at least 200), ((v + 16) >> 3) / divisor, through ml_vgg6_linear:
// 0..768; G3_ERR_ARGUMENT for smaller maps, a divisor of 0 or a null map; or the
// network's refusal.
int MLbds_compatibility(const uint16_t* A, const uint16_t* B, int s, int h, int divisor,
                        dl_weights weights);
// The block-quality networks as they are: the class 0..3, or the fourth
// percentage; or the network's refusal.
int MLqty_predict_ZE713_32(const int32_t* plane, int width, int height, int32_t* workspace,
                           dl_weights weights);
int MLqty_predict_DU528_VA616_16(const int32_t* plane, int width, int height, int32_t* workspace,
                                 dl_weights weights, int32_t probabilities[4]);

// --- Four-type finger detection ---------------------------------------------------

// Score 0..250 of nx x ny blocks of 32 x 32 pixels (at most 255) classed 0..3,
// weighed by class and by lying on the grid's edge; `info` (may be null) gets
// the block count, classes and offsets. 0 for no block; G3_ERR_ARGUMENT for more
// blocks, an image smaller than a block or one whose offsets pass 16 bits;
// G3_ERR_NO_MEMORY; or the network's refusal. info is untouched on a failure.
int MLfinger_detect_four_type(const unsigned char* image, int width, int height, int nx, int ny,
                              dl_weights weights, block_info* info);

// --- Fake-finger tests and their image preparation ---------------------------------

// Scores of a 70 x 57 image: the 64 x 56 crop of columns 3..width - 4 of rows
// 0..height - 2 (the 8-bit network's result plus 5000, the 16-bit network's
// unchanged), or the 56 x 56 crop of columns 7..width - 8 of rows 1..height - 1
// of the median-filtered, 2 % contrast-stretched copy. 0 when the crop would
// not fit the network's plane, memory is out or the network refuses.
int MLfake_fingerprint_test_516_int8(const unsigned char* image, int width, int height,
                                     dl_weights weights);
int MLfake_fingerprint_test_516_int16(const unsigned char* image, int width, int height,
                                      dl_weights weights);
int MLfake_fingerprint_test_516_int16_2(const unsigned char* image, int width, int height,
                                        dl_weights weights);

// In place: each level v becomes (S(v) x 255 + N / 2) / N, S(v) the pixels at
// or below v.
void histogram_equalize(unsigned char* image, int width, int height);
// In place: the second largest of the pixel's 2 x 2 window up and left (the
// larger of two on the first row and column). 0, or G3_ERR_NO_MEMORY with the
// image untouched.
int MLimage_median_filter_2x2(unsigned char* image, int width, int height);
// In place: the levels between the p-percent points stretched to 0..255; where
// both points coincide, pixels at that level become 0.
void MLcontrast_stretching(unsigned char* image, int width, int height, int percent);

#endif
