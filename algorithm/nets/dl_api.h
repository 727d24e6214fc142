#ifndef ALGORITHM_NETS_DL_API_H
#define ALGORITHM_NETS_DL_API_H

#include <cstdint>

#include "algorithm/nets/dl_weights.h"

// Scores an alignment of two feature sets on the DU528 grid (W x H cells, 50 x
// 10): D pair distances (65535 where a cell has no pair), S the second distance
// map, A the probe's partial-area cells (0 or 1), B its uniqueness map. The
// network's five input planes are built from them; the result is the network's
// score, or the neutral 0 when the planes cannot be had or the network refuses
// the grid or the table.
int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table);

#endif
