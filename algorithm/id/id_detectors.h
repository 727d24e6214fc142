#ifndef ALGORITHM_ID_ID_DETECTORS_H
#define ALGORITHM_ID_ID_DETECTORS_H

#include <cstdint>

#include "algorithm/id/id_image_param.h"
#include "algorithm/id/idsys.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_weights.h"

// Detectors of the image-detection library that judge a raw sensor image: dark
// and wet areas, water on the sensor, finger presence and image quantity. A
// plain image is width x height grey bytes, row after row; an ID byte image one
// from IDAllocByteImage (idsys.h), whose rows lie back to back. Sizes below 1 or
// past kIdMaxPixels and null images fail like memory that cannot be had.
namespace idsys {

// The water tests' failure (a missing table, an image smaller than the crop, a
// network that refused to run).
constexpr int ID_ERR_WATER_FAILED = -1000;

// --- Dark area and wet finger ---------------------------------------------------
// Percentage of pixels whose window mean (radius r, over the min-max stretched
// image) is below both dark and the Otsu level of the means and whose mean
// deviation from it is below flat, plus bias, at most 100. mask (may be null)
// gets 255 on every such pixel. 0, or ID_ERR_NO_IMAGE.
int count_dark_percentage_bias_core(unsigned char* const* mask, const unsigned char* const* src,
                                    int width, int height, int r, int dark, int flat, int bias,
                                    uint32_t* result);
// The same on plain buffers; mask may be null.
int IDcount_dark_percentage_bias(unsigned char* mask, const unsigned char* src, int width,
                                 int height, int r, int dark, int flat, int bias, uint32_t* result);
// 0..100 from the entropies of the dark-pixel counts per row and per column;
// *result is 0 on ID_ERR_NO_IMAGE.
int IDget_wet_percentage(const unsigned char* src, int width, int height, uint32_t* result);
// The entropy measure for 108 x 21 images, the dark-area measure (r 3, dark 128,
// flat 10, bias 2) for every other size.
int IDapi_wet_finger_detect(const unsigned char* src, int width, int height, uint32_t* result);

// --- Water ----------------------------------------------------------------------
// Values of the caller's water table that the library's own network reads.
constexpr int kIdWaterWeights = 17702;
// Two planes (grey levels, then Laplacian, both 20 v - 2550) of an input whose
// first stride-2 layer gives 54 x 10 (108 x 20): 1 when the second class wins,
// 0 when the first does, -1 when both logits are at or below -65535, for any
// other size or when the network cannot run (probabilities then untouched).
// biasShift moves the decision toward the first class; the table is only read.
int rn_inference_water_detect(const int32_t* planes, int width, int height, const int32_t* weights,
                              int32_t probabilities[2], int biasShift);
// 2 (water), 0 or -1 from the library's network on the centre 108 x 20, the
// image stretched first when its robust range lies in 33..100; level -1 keeps
// the network's own decision.
int IDres_water_identifier_filter(const unsigned char* image, int width, int height,
                                  const int32_t* weights, int level);
// The sensor's water network (132 x 32 for exactly that size, else the centre
// 108 x 20): verdict 2 when the water probability reaches threshold, else 0.
// 0, or ID_ERR_WATER_FAILED with both outputs untouched.
int ID_water_detect(const unsigned char* image, int width, int height, const int32_t* weights,
                    int threshold, int32_t probabilities[2], int* verdict);
// ID_water_detect on the stretched image when robustRange lies in 33..100, else
// on the image; *score gets the water probability in percent.
int ID_WaterDetectApi(const unsigned char* image, const unsigned char* stretched, int width,
                      int height, int threshold, const int32_t* weights, int robustRange,
                      int* score, int* verdict);
// ID_WaterDetectApi on the record's image and its stretch, water threshold -1
// taken as 50; ID_ERR_NO_WORK_IMAGE (outputs untouched) when the stretch cannot
// be had or the record holds no image.
int IDWaterDetect(int* score, int* verdict, IDImageTypeParam param);

// --- Finger presence on raw images ----------------------------------------------
// Share of good 16 x 16 blocks in 1/256 (0..256; 0 for a bright image, mean 245
// or more), or ID_ERR_NO_WORK_IMAGE when a work image cannot be had or the image
// is null or smaller than one block (counters then untouched). The counters
// (may be null) get the dark corners and the dark border squares that show
// ridges. Mode 1 writes the normalised image back, 2 the block orientations
// (bad blocks 255) and 3 the block coherences to the start of image.
int IPis_fp_image_lite_core(unsigned char* image, int width, int height, int* corner_count,
                            int* border_count, int mode);
// 3 x 3 median of the interior in place; 0.
int IPimage_medium_filter(unsigned char* image, int width, int height);
// Pixels below level lowered by amount, not below 0.
void fill_gray_part(unsigned char* image, int width, int height, unsigned char level,
                    unsigned char amount);
// Dark pixels (below level) spread right and down, lowering brighter neighbours
// by amount (not below 0), two steps at most from where they started.
void dilate_image(unsigned char* image, int width, int height, unsigned char level,
                  unsigned char amount);
// Percentage of dark pixels of a navigation image; gap (may be null) gets the
// Otsu gap. -1 bad arguments, -2 a flat image, -3 no memory.
int navi_count_percentage(const unsigned char* image, int width, int height, int* gap);
// That percentage, or 0 when it fails or the gap is below 9; nothing without
// percentage.
void IPnavi_is_fp_image_percentage(const unsigned char* image, int width, int height,
                                   int* percentage);
// How many of twelve row and column ridge checks succeed (0 for a null image).
int IPis_fp_image_raw(const unsigned char* image, int width, int height, int band);
// With band 5; percentage (may be null) gets navi_count_percentage.
int IPis_fp_image_raw_info(const unsigned char* image, int width, int height, int* percentage);
// Boundary length of the coverage mask x 100 over the covered share (in 1/128;
// undivided when 0); mask (may be null) gets the mask (0 covered, 255 not).
// ID_ERR_NO_WORK_IMAGE when a work image cannot be had.
int _IPcount_percentage_bsd2(const unsigned char* image, int width, int height,
                             unsigned char* mask);
int IPcount_percentageBSD2(const unsigned char* image, int width, int height);

// --- Finger blocks --------------------------------------------------------------
// What the finger detector hands out: the finger percentage, the number of
// blocks, each block's verdict (1 finger) and the offset x + width y of its
// upper-left pixel, in grid order; entries past the blocks stay 0.
struct finger_detect_record {
    uint8_t percentage;
    uint8_t count;
    uint8_t verdict[256];
    int16_t offset[261];
};
static_assert(sizeof(finger_detect_record) == 780, "the record's fields lie back to back");

// nx x ny blocks of side s as int32 pixels, block after block, and their offsets
// (may be null): the number of blocks, 1 when the block covers the whole image
// (copied as it is, no offset), 0 when one side alone is shorter than a block.
int vgg_sample_blocks(const block_grid* sampler, int32_t* blocks, int16_t* offsets);
// Samples nx x ny blocks of 32 x 32 (1..255 of them), classifies those of mean
// level 35..220 (the VGG classifier on 2 x 2 means, or with use_residual the
// residual one on the block), fills interior holes surrounded by finger blocks
// and returns 1 when more than half of the blocks show finger. record may be
// null; nothing is written to it when memory is out or the count is out of range.
int vgg_finger_detect(const unsigned char* image, int width, int height, int nx, int ny, int bias,
                      dl_weights weights, int use_residual, finger_detect_record* record);
// 5 x 3 blocks with the library's own VGG table and bias 0.
int IPvgg_finger_detect(const void* unused, const unsigned char* image, int width, int height,
                        finger_detect_record* record);

// --- Image quantity -------------------------------------------------------------
// Quality score and finger percentage of an image from 16 x 16 blocks in four
// classes. The 617 variant shrinks the image by 5/7 and spreads W / 16 + 1 by
// H / 16 + 1 blocks over it; the 616 variant takes the centre 108 x 21 in 7 x 2
// blocks (smaller images are refused). 0, or ID_ERR_NO_IMAGE with the outputs
// untouched.
int IDapi_get_img_qty617(const unsigned char* image, int width, int height, int* percentage,
                         int* score);
int IDapi_get_img_qty616(const unsigned char* image, int width, int height, int* percentage,
                         int* score);
// The 617 variant for exactly 132 x 32, the 616 one for every other size.
int IDapi_get_img_qty(const unsigned char* image, int width, int height, int* score);

}  // namespace idsys

#endif
