#ifndef ALGORITHM_MATCH_G3_EXTRACT_INFO_H
#define ALGORITHM_MATCH_G3_EXTRACT_INFO_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_matrix.h"
#include "algorithm/platform/g3_option.h"

// What the matcher needs to compute a probe point's descriptor again from the
// probe's own image. Created zeroed, prepared at most once per probe, and reused
// by every later match of that probe.
struct g3_extract_info {
    g3_matrix* image;  // normalised Q14 image, hand-made descriptors
    g3_matrix* gradient_x;
    g3_matrix* gradient_y;
    unsigned char** bytes;  // byte copy of the image (a G3 image), learned descriptors
    uint16_t width;
    uint16_t height;
    void* ml_work;  // learned-descriptor work block
};

// A zeroed context when the set carries an image, else null.
g3_extract_info* g3_create_extract_info(const g3_features* set);
void g3_free_extract_info(g3_extract_info* info);

// Fills the context from the probe's image unless it is filled already. A part
// that cannot be had stays null; 1 when the context can describe points.
int g3_prepare_extract_info(g3_extract_info* info, const g3_features* probe,
                            const g3_option* option);
// Writes the descriptor of `point` (with its angle already set) at the Q16
// position; 0 when the context cannot describe or the point was refused (its
// angle then negative), 1 when the descriptor is written.
int g3_describe_point(g3_feature_point* point, const g3_extract_info* info, int x16, int y16,
                      const g3_option* option);

#endif
