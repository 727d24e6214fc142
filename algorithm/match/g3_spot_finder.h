#ifndef ALGORITHM_MATCH_G3_SPOT_FINDER_H
#define ALGORITHM_MATCH_G3_SPOT_FINDER_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Sensor artefacts. The fixed-pattern test revokes the probe points that sit
// where the previous capture had a point with the same descriptor; the spot
// finder learns, over successive captures, where stable edges appear in every
// image (dirt or damage on the sensor) and revokes the points found there.

// The revoked share in 1/128 of the probe's points (also in share_out); 1 when
// the option is missing, 0 when another argument is.
int g3_fix_pattern_finder(const g3_features* previous, g3_features* probe, const g3_option* option,
                          int* share_out);

// Images are G3 byte images in the working size of the extractor (the capture
// extended by the boundary network's margins, then resampled).
struct g3_spd_info {
    unsigned char** averaged;
    unsigned char** current;  // the caller places each capture here
    int32_t width;            // of the current image, then of the working crop
    int32_t height;
    uint8_t frames;  // at most 3: the mean weighs the newest capture a third
    int32_t margin_x;
    int32_t margin_y;
    unsigned char** spot_map;  // cells 0..4
    int32_t active;
    int32_t share;  // percent of the points revoked by the last g3_spd_revoke
    int32_t map_width;
    int32_t map_height;
    int32_t averaged_width;
    int32_t averaged_height;
};

// 0, or -1 when the map cannot be had (the record is then inactive).
int g3_spd_info_init(g3_spd_info* record, int width, int height, const g3_option* option);
void g3_spd_info_uninit(g3_spd_info* record);
void g3_spd_begin(g3_spd_info* record, const g3_option* option);
// 1 when the map was updated, 0 with nothing to compare, -1 when memory is short.
int g3_spd_finder(g3_spd_info* record, const g3_option* option);
void g3_spd_end(g3_spd_info* record);
void g3_spd_revoke(g3_spd_info* record, g3_features* set, const g3_option* option);

void calc_extend_width_height(int width, int height, const g3_option* option, int* out_width,
                              int* out_height);
void calc_resample_width_height(int width, int height, const g3_option* option, int* out_width,
                                int* out_height);
unsigned char** create_map_image(int width, int height, const g3_option* option, int* map_width,
                                 int* map_height);
// The capture centred in the extended frame and resampled to the working size;
// the scaled offsets of the capture in it go to offset_x and offset_y.
unsigned char** scaling_image(const unsigned char* const* image, int width, int height,
                              const g3_option* option, int* offset_x, int* offset_y);
void add_to_spd_map(g3_spd_info* record, const unsigned char* const* edges, int width, int height);

#endif
