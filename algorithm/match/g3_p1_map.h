#ifndef ALGORITHM_MATCH_G3_P1_MAP_H
#define ALGORITHM_MATCH_G3_P1_MAP_H

#include <cstdint>

#include "algorithm/features/g3_features.h"

// What the image-match predictor reads, in the order its adapter takes: per 4 x 4
// block of the probe's unaligned image the smallest distance of a pairing tried
// there (0xFFFF for none) and that probe point's response, then the probe's two
// block maps.
struct g3_p1_map {
    uint16_t** distances;
    uint16_t** responses;
    unsigned char** partial_map;
    unsigned char** uniqueness_map;
};

// Lowers the cell of the probe point's block (taken from its position before
// alignment, three values a point) to the distance, with the point's response.
void output_p1_map(uint16_t** distance_map, uint16_t** response_map, int probe_width,
                   int probe_height, const g3_feature_point* probe_points,
                   const g3_feature_point* probe_point, const int32_t* original_positions,
                   int distance);

#endif
