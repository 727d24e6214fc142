#ifndef ALGORITHM_ID_ID_IMAGE_PARAM_H
#define ALGORITHM_ID_ID_IMAGE_PARAM_H

#include <cstdint>

namespace idsys {

// An image and the thresholds of the image tests (id_image_type.h), which the
// single detectors read too.
struct IDImageTypeParam {
    const unsigned char* image;  // width x height grey bytes, row after row
    int32_t width;
    int32_t height;
    int32_t emptyThresholdA;      // empty from this score up
    int32_t emptyThresholdB;      // doubtful from this score up
    int32_t waterThreshold;       // percent
    int32_t coverageThreshold;    // the allowed uncovered percentage
    const int32_t* waterWeights;  // read only
};

}  // namespace idsys

#endif
