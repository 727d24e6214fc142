/*
 * Records a tried pairing in the two block maps, where a strictly smaller distance replaces both
 * the cell's distance and its response.
 */
#include "algorithm/match/g3_p1_map.h"

#include <cstddef>

void output_p1_map(uint16_t** distance_map, uint16_t** response_map, int probe_width,
                   int probe_height, const g3_feature_point* probe_points,
                   const g3_feature_point* probe_point, const int32_t* original_positions,
                   int distance) {
    // Valid only if probe_point lies inside the probe_points array.
    const ptrdiff_t j = probe_point - probe_points;
    // An 8-pixel border is left out: x = 20 gives column 3.
    const int column = (original_positions[3 * j] - 8) / 4;
    const int row = (original_positions[3 * j + 1] - 8) / 4;
    if (column < 0 || column >= (probe_width - 16) / 4 || row < 0 ||
        row >= (probe_height - 16) / 4) {
        return;
    }
    if (distance < distance_map[row][column]) {
        distance_map[row][column] = static_cast<uint16_t>(distance);
        response_map[row][column] = static_cast<uint16_t>(probe_point->response);
    }
}
