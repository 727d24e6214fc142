#ifndef ALGORITHM_WEIGHTS_ML_WEIGHT_TABLES_H
#define ALGORITHM_WEIGHTS_ML_WEIGHT_TABLES_H

// The networks' read-only weight tables: little-endian signed 32-bit values,
// built from the data files beside this header (see README.md there). Each
// table holds exactly <name>_values values, the count its network reads; the
// build refuses a data file of another size. The tables are data below the
// networks: each network's header checks that its table's count is what its
// layer shapes read.

#include <cstddef>
#include <cstdint>

// The boundary network of the DU528 sensor.
extern const unsigned char VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3[];
constexpr size_t VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values = 3101;
// The image-detection library's name for the same table.
inline constexpr const unsigned char* IDVGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3 =
    VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3;
constexpr size_t IDVGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values =
    VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values;

// The block-quality network.
extern const unsigned char VGG_WEIGHT_BLOCK_QTY_DU528[];
constexpr size_t VGG_WEIGHT_BLOCK_QTY_DU528_values = 4563;

// The image-match predictor of the DU528 sensor, which the device library hands
// to the algorithm.
extern const unsigned char WGT_IMAGE_MATCH_PREDICT[];
constexpr size_t WGT_IMAGE_MATCH_PREDICT_values = 7454;

// The five-row boundary network (one predicted row a run).
extern const unsigned char VGG_WEIGHT_DU528_PREDICT_BOUNDARY[];
constexpr size_t VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values = 5089;

// The 11-to-5 boundary network of the ZU617 sensor.
extern const unsigned char VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5[];
constexpr size_t VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values = 5641;

// The image generator's tables: wet to normal, heavy to light, super resolution,
// and one that nothing refers to. All have the one generator network's shape.
constexpr size_t kImageGeneratorValues = 1113;
extern const unsigned char Sep14_w2n_4031_W2N_table[];
extern const unsigned char Jun01_w2n_1995_W2N_table[];
extern const unsigned char Mar15_w2n_5028_W2N_table[];
extern const unsigned char Sep14_h2l_1912_H2l_table[];
extern const unsigned char Jul16_h2l_2499_H2L_table[];
extern const unsigned char Mar22_srz_e200_SRZ_table[];
extern const unsigned char Feb04_w2n_2000_W2N_table[];
constexpr size_t Sep14_w2n_4031_W2N_table_values = kImageGeneratorValues;
constexpr size_t Jun01_w2n_1995_W2N_table_values = kImageGeneratorValues;
constexpr size_t Mar15_w2n_5028_W2N_table_values = kImageGeneratorValues;
constexpr size_t Sep14_h2l_1912_H2l_table_values = kImageGeneratorValues;
constexpr size_t Jul16_h2l_2499_H2L_table_values = kImageGeneratorValues;
constexpr size_t Mar22_srz_e200_SRZ_table_values = kImageGeneratorValues;
constexpr size_t Feb04_w2n_2000_W2N_table_values = kImageGeneratorValues;

// The three-plane DU528 match predictor's size (50 x 10 and 50 x 9 members);
// nothing refers to it.
extern const unsigned char VGG_WEIGHT_DU528_PREDICT[];
constexpr size_t VGG_WEIGHT_DU528_PREDICT_values = 7382;

// The ZA613 sensor's block classifier for VDM coverage: four 3 x 3 layers (1 -> 2,
// 2 -> 2, 2 -> 4, 4 -> 4) and a fully connected layer of four features to two.
extern const unsigned char VGG_WEIGHT_ZA613_VDM[];
constexpr size_t VGG_WEIGHT_ZA613_VDM_values = 20 + 38 + 76 + 148 + 10;

// The network descriptor of 18 x 18 keypoint patches.
extern const unsigned char VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR[];
constexpr size_t VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR_values = 33564;

// The finger-block classifier of the image-detection library (16 x 16 blocks,
// four valid 3 x 3 layers and a 4 -> 2 head).
extern const unsigned char VGG_WEIGHT[];
constexpr size_t VGG_WEIGHT_values = 292;

// The DU528 sensor's whole-image VDM coverage network (120 x 25).
extern const unsigned char WGT_VDM_528[];
constexpr size_t WGT_VDM_528_values = 1777;

// The four-class block-quality network on bordered 16 x 16 blocks (1 -> 4, pooling,
// 4 -> 8, 512 -> 4): the DU528/VA616 table of the entry points without a caller,
// which the image-detection library uses under its own name, and the VA616 table
// of the bad-block classification.
constexpr size_t kBlockQualityFourWeights = 40 + 296 + 2052;
extern const unsigned char VGG_WEIGHT_BLOCK_QTY_DU528_VA616[];
constexpr size_t VGG_WEIGHT_BLOCK_QTY_DU528_VA616_values = kBlockQualityFourWeights;
inline constexpr const unsigned char* IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616 =
    VGG_WEIGHT_BLOCK_QTY_DU528_VA616;
constexpr size_t IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616_values =
    VGG_WEIGHT_BLOCK_QTY_DU528_VA616_values;
extern const unsigned char VGG_WEIGHT_BLOCK_QTY_VA616[];
constexpr size_t VGG_WEIGHT_BLOCK_QTY_VA616_values = kBlockQualityFourWeights;

// The size of the three-class block network without padding (four valid 3 x 3
// layers, a 4 -> 3 head); nothing refers to it.
extern const unsigned char VGG_WEIGHT_ZE713_QTY[];
constexpr size_t VGG_WEIGHT_ZE713_QTY_values = 20 + 38 + 76 + 148 + 15;

// Three tables of one zero value that nothing refers to.
extern const unsigned char VGG_WEIGHT_EMPTY_1[];
extern const unsigned char VGG_WEIGHT_EMPTY_2[];
extern const unsigned char VGG_WEIGHT_EMPTY_3[];
constexpr size_t VGG_WEIGHT_EMPTY_1_values = 1;
constexpr size_t VGG_WEIGHT_EMPTY_2_values = 1;
constexpr size_t VGG_WEIGHT_EMPTY_3_values = 1;

#endif
