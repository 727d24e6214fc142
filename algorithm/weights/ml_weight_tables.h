#ifndef ALGORITHM_WEIGHTS_ML_WEIGHT_TABLES_H
#define ALGORITHM_WEIGHTS_ML_WEIGHT_TABLES_H

// The networks' read-only weight tables: little-endian signed 32-bit values,
// built from the data files beside this header (see README.md there). Each
// table holds exactly <name>_values values, the count its network reads; the
// build refuses a data file of another size.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_model.h"

// The boundary network of the DU528 sensor.
extern const unsigned char VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3[];
constexpr size_t VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values = kEdge7to3Weights;

// The block-quality network.
extern const unsigned char VGG_WEIGHT_BLOCK_QTY_DU528[];
constexpr size_t VGG_WEIGHT_BLOCK_QTY_DU528_values = kBlockQuality16Weights;

// The image-match predictor of the DU528 sensor, which the device library hands
// to the algorithm.
extern const unsigned char WGT_IMAGE_MATCH_PREDICT[];
constexpr size_t WGT_IMAGE_MATCH_PREDICT_values = kPredictDU528Weights;

#endif
