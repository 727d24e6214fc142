#ifndef ALGORITHM_API_G3API_EXTRACT_H
#define ALGORITHM_API_G3API_EXTRACT_H

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/features/g3_features.h"

// The stacked image: pixel by pixel the brightest value of the touches since it
// was last started, and its features. Both outlive sessions and serve the
// second verification pass.
extern unsigned char** g_max_img;
extern g3_features* g_max_img_feat;

// A captured image becomes a verify template in the record's buffer; needs the
// option record.
int g3api_extract_feature(_extract_info* record);

#endif
