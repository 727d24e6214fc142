#ifndef ALGORITHM_ID_ID_NETWORKS_H
#define ALGORITHM_ID_ID_NETWORKS_H

#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_sequence.h"

// Image-type and palm-touch classification of flat images (width x height grey
// bytes row after row) by trained networks whose tables the caller hands in.
// The working copy of an image is its min-max stretch when its robust range
// (image_data_range_roi) lies in the entry point's band, else the image itself.
namespace idsys {

constexpr int kImageType528Width = 120;
constexpr int kImageType528Height = 25;
constexpr int kPalmDefaultThreshold = 50;

// The five-class DU528 network: residual trunk 1 -> 4 -> 8 -> 8 -> 16 -> 16,
// pooled (sizes rounded up) to 16 x 15 x 4, plane after plane into 960 -> 128 ->
// 5.
inline constexpr ml_step kFiveClasses528Steps[] = {
    ml_conv(4),   ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2), ml_conv_residual(16),
    ml_pool_up(), ml_full(128),  ml_relu(),           ml_full(5)};
constexpr long long kFiveClasses528Weights =
    ml_chain_weights(kFiveClasses528Steps, ml_shape{1, kImageType528Width, kImageType528Height});
static_assert(kFiveClasses528Weights == 128061, "the five-class network's table");

// Index of the largest of the five outputs when it is above 0 (the lower index
// on a tie), else -1; -1 also for a plane other than 120 x 25. A table shorter
// than the network reads, or no memory: that failure code.
int rn_inference_five_classes_528(const int32_t* plane, int width, int height, dl_weights weights);

// *imageClass = MLimage_type_VA616 of the image; 0, ID_ERR_NO_IMAGE (-1001) for
// a null image, table or output, or the front end's refusal (output untouched).
int IDimage_type_general(const unsigned char* img, int width, int height, dl_weights weights,
                         int* imageClass);
// MLimage_type_VA616 of the stretched image when it is 120 x 25, else of the
// image itself; G3_ERR_NO_MEMORY when the copy cannot be had.
int IPres_image_type_identifier_filter_typical_616(const unsigned char* img, int width, int height,
                                                   dl_weights weights);
// The five-class class of a 120 x 25 image (stretched when its range is 33..100),
// as 2v - 255; G3_ERR_ARGUMENT for another size, G3_ERR_NO_MEMORY.
int IPres_image_type_identifier_filter_528(const unsigned char* img, int width, int height,
                                           dl_weights weights);

void IDImageType_sensorpalmdefault(int* threshold);

// *result = MLpalm_touch_VA616 of the image; 0, -1000 when that is negative,
// ID_ERR_NO_IMAGE (-1001) for a null image, table or output (untouched).
int IDpalm_touch_general(const unsigned char* img, int width, int height, dl_weights weights,
                         int* result);
// Palm touch (1), not (0) or -1 for a size the network does not take, on the
// working copy (stretched when the range is 14..130), threshold 50: by the
// 108 x 20 crop network, or for 132 x 32 images the ZU617 network on 20v - 2550.
// ID_ERR_NO_WORK_IMAGE when memory is out.
int IPpalm_touch_general(const unsigned char* img, int width, int height, dl_weights weights);
// The same with the crop network only, the caller's threshold (-1: 50) and
// *probability the second class's percentage; *range gets the robust range.
int IPpalm_touch_1Cgeneral(const unsigned char* img, int width, int height, dl_weights weights,
                           int32_t* probability, int threshold, int* range);
// The ZU617 network on the working copy as 20v - 2550 (-1 unless 132 x 32).
int IPpalm_touch_ZU617(const unsigned char* img, int width, int height, dl_weights weights,
                       int32_t* probability, int threshold);

}  // namespace idsys

#endif
