#ifndef ALGORITHM_EXTRACT_G3_EXTRACT_H
#define ALGORITHM_EXTRACT_G3_EXTRACT_H

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// One grey-level sensor image (a byte G3 image of width x height) to a keypoint
// feature set under the option record. The image may be normalised in place and
// is freed only when the option says so. 0 with *out set (the caller frees it
// with g3_free_features); else *out is left alone and the call returns -1002 for
// a null or empty argument, -1000 when memory is out, -1001 when no keypoint
// survives, or the code of the image stage that failed.
int g3_extract(unsigned char** image, int width, int height, g3_features** out,
               const g3_option* option);

// The image extended by `code` (tens: columns, units: rows at each side) with the
// boundary front end the code takes; *width and *height become the new size. A
// new image (free with G3FreeImage), or null when memory is out or no front end
// serves the code for the image's size (the size then unchanged).
unsigned char** dl_predict_boundary_extend(const unsigned char* const* image, int* width,
                                           int* height, int code);

// A grid_width x grid_height map of the partial mask of the image sampled every
// four pixels from (8, 8): cells 0 or 1. Null when memory is out.
unsigned char** GetPartialMap(const unsigned char* const* image, int width, int height,
                              int grid_width, int grid_height);

#endif
