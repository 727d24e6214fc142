#ifndef ALGORITHM_API_G3API_EXTRACT_H
#define ALGORITHM_API_G3API_EXTRACT_H

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/features/g3_features.h"

// The stacked image: pixel by pixel the brightest value of the touches since it
// was last started, and its features. Both outlive sessions and serve the
// second verification pass.
extern unsigned char** g_max_img;
extern g3_features* g_max_img_feat;

// Drops the stacked image and its features.
void clear_stack_img_info();

// The features of a width x height grey image under the option record: 0, -1000
// (no memory for the copy) or -1019; the image stays the caller's.
int g3_extract_image(const void* image, int width, int height, g3_features** out);

// A captured image becomes a verify template in the record's buffer; needs the
// option record.
int g3api_extract_feature(_extract_info* record);

#endif
