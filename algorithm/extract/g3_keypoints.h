#ifndef ALGORITHM_EXTRACT_G3_KEYPOINTS_H
#define ALGORITHM_EXTRACT_G3_KEYPOINTS_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_matrix.h"
#include "algorithm/platform/g3_option.h"

// The work record of one extraction. It owns its matrices and the mask; the
// resampled image is borrowed. free_extract releases what is still held.
struct extract_work {
    g3_matrix* dx;  // gradients of the smoothed image, kept for the descriptors
    g3_matrix* dy;
    g3_matrix* dxx;  // second derivatives, released once the response is made
    g3_matrix* dxy;
    g3_matrix* dyy;
    g3_matrix* smoothed;  // grey level 255 is 8192
    g3_matrix* response;
    unsigned char** mask;       // 255 excluded; else the polarity once detection ran
    unsigned char** resampled;  // borrowed, only for the network descriptor
    int32_t width;
    int32_t height;
    int32_t* x16;  // keypoint positions in 1/65536 pixel while they are described
    int32_t* y16;
};

// A zeroed record (the option is not read), or null; free_extract ignores null.
extract_work* alloc_extract(const g3_option* option);
void free_extract(extract_work* work);

// What the descriptor functions read; the matcher builds one per image.
struct descriptor_context {
    const g3_matrix* matrices[3];  // smoothed image, x gradient, y gradient
    unsigned char** image;         // resampled grey image, or null
    uint16_t width;
    uint16_t height;
    void* workspace;  // of the network descriptor, or null
};

// One sector window of the orientation histogram.
struct orientation_sector {
    int32_t x;  // summed weighted gradients
    int32_t y;
    uint32_t strength;
};

// Describes a point at (x16, y16) (1/65536 pixel) along its angle, or revokes it
// (angle -1) when its pattern lies too far outside the image.
using g3_descriptor_fn = void (*)(g3_feature_point* point, const descriptor_context* context,
                                  int32_t x16, int32_t y16, const g3_option* option);

// The keypoints of the smoothed image of `work`, described; null when memory is
// out. Leaves the gradients in `work` and releases its mask.
g3_features* feature_detection(extract_work* work, const g3_option* option);

// Dominant gradient direction around (x, y): returns the index of the strongest
// sector window (-1 when there is none) and sets *angle to its direction in
// degrees, or -1 when it is weaker than *min_strength or has no direction.
// `sums` holds 2 (bins + sector) zeroed values; `histogram`, when given, receives
// every window (bins entries).
int compute_feature_angle(int x, int y, int* angle, const extract_work* work, int step,
                          orientation_sector* histogram, const int* min_strength, int32_t* sums,
                          int bins, int sector, int shift);

// The bit-string descriptor of pattern_radius and descriptor_type, and the
// descriptor of the option's network adapter.
void get_feature_data(g3_feature_point* point, const descriptor_context* context, int32_t x16,
                      int32_t y16, const g3_option* option);
void get_feature_data_ML(g3_feature_point* point, const descriptor_context* context, int32_t x16,
                         int32_t y16, const g3_option* option);

// A square patch of `side` pixels around (center_x, center_y) (1/65536 pixel),
// its rows along (cos16, sin16): rotate_crop_img_region_u8 allocates `patch`
// (a byte G3 image, the caller frees it) and fills what lies inside the source.
struct rotate_crop {
    int32_t side;
    int32_t center_x;
    int32_t center_y;
    int32_t cos16;
    int32_t sin16;
    unsigned char** patch;
};
// 0, or -2 when memory is out.
int rotate_crop_img_region_u8(const unsigned char* const* rows, int width, int height,
                              rotate_crop* crop);

#endif
