#ifndef ALGORITHM_API_G3API_MLQ_H
#define ALGORITHM_API_G3API_MLQ_H

#include <cstdint>

#include "algorithm/features/g3_features.h"

// A quality measure of a probe image: its matches against a fixed set of
// reference finger images built into the library, whose features are extracted
// a few at a time as the calls come.

enum : int {
    G3_MLQ_REFERENCES = 29,
    G3_MLQ_WIDTH = 108,
    G3_MLQ_HEIGHT = 21,
    G3_MLQ_BATCH = 5,
};

struct g3_mlq_state {
    int32_t scores[G3_MLQ_REFERENCES];  // -1 until matched
    int32_t offsets_x[G3_MLQ_REFERENCES];
    int32_t offsets_y[G3_MLQ_REFERENCES];
    int32_t rotations[G3_MLQ_REFERENCES];
    int32_t reference_count;  // reference feature sets extracted so far
};

// Features of the reference images, null where not yet extracted.
extern g3_features** g_qfeat;

// Reference image `index` (108 x 21 grey bytes) into `out`.
void mlq_reference_image(int index, unsigned char* out);

// A new state (the caller's until g3api_mlq_uninit), or null.
g3_mlq_state* g3api_mlq_init();
// Matches the 108 x 21 probe against the references ready so far, after
// extracting up to five more: 0, -1007, -1009, or an extraction failure.
int g3api_match_mlq(g3_mlq_state* state, const unsigned char* probe);
int g3api_mlq_uninit(g3_mlq_state* state);
// Extracts every reference at once: 0, -1009, or the first extraction failure.
int mlq_rundb_init();
void mlq_rundb_uninit();

// The caller's sizes of the super-resolution mode.
struct g3_resolution_sizes {
    int32_t width;
    int32_t height;
    int32_t native_width;
    int32_t native_height;
};

// Switch the option record, and the caller's sizes, to the super-resolved image
// and back.
int g3api_super_resolution_init(g3_resolution_sizes* sizes);
int g3api_super_resolution_uninit(g3_resolution_sizes* sizes);
// output (width x height) = the generator's image of image, with the sensor
// type's table. 0, -1007 for a null image or output or a size without pixels,
// -1000 when the network cannot run.
int g3api_wet_to_normal(const unsigned char* image, unsigned char* output, int width, int height);
int g3api_heavy_to_light(const unsigned char* image, unsigned char* output, int width, int height);
// output (151 x 38) = the super-resolved image of image (the native size of
// sizes) for sensor type 23: 0, -1007 for a null pointer or a size without
// pixels, -1030 for another sensor type (output untouched), -1000 when a step
// cannot be done.
int g3api_super_resolution(const unsigned char* image, unsigned char* output,
                           const g3_resolution_sizes* sizes);
// The wet-to-normal switch of the option record, read by verification.
void g3api_wet_to_normal_init();
void g3api_wet_to_normal_uninit();

#endif
