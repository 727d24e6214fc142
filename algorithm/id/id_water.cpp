/*
 * Decides whether a sensor image shows water, using small networks fed with two planes cut from
 * its centre: grey levels and their Laplacian. IDWaterDetect measures the grey range, prepares a
 * stretched copy and passes both images on; ID_WaterDetectApi picks one by that range, and
 * ID_water_detect runs the network and compares the first probability with a threshold.
 * IDres_water_identifier_filter is a separate route, which shifts the network's last biases by a
 * level and takes the larger output instead. Planes are allocated per call and freed as soon as
 * the network has run.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"
#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_sequence.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

// Everything before the last layer, which the bias shift changes.
constexpr ml_step kWaterTrunk[] = {ml_conv(4, 2), ml_conv(8, 2), ml_flatten(), ml_full(16),
                                   ml_relu()};
constexpr ml_shape kWaterInput{2, 108, 20};
constexpr int kWaterFeatures = 16;
// Two outputs with 16 weights each, followed by their two biases: 34 values at the end of the
// table.
constexpr int kWaterHead = 2 * kWaterFeatures + 2;
// Changing a layer or the input size without a matching table stops the build here.
static_assert(ml_chain_weights(kWaterTrunk, kWaterInput) + kWaterHead == kIdWaterWeights,
              "the water network's table");
// The sensor networks' tables (the same layers on their inputs).
constexpr int kWaterWeights617 = 34214;
static_assert(ml_chain_weights(kWaterTrunk, ml_shape{2, 132, 32}) + kWaterHead == kWaterWeights617,
              "the second sensor's water table");

// Verdicts.
constexpr int kWater = 2;
constexpr int kNoWater = 0;

constexpr int kSaturated = -65535;
constexpr int kStretchLow = 33;
constexpr int kStretchHigh = 100;
constexpr int kNeutralLevel = 72;
constexpr int kDefaultWaterThreshold = 50;

// Both ends are included, so ranges of 33 and 100 are stretched; the -1 that image_data_range_roi
// returns for an unusable image is not.
bool stretchWanted(int robustRange) {
    return robustRange >= kStretchLow && robustRange <= kStretchHigh;
}

int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Centres a grey level on zero: 0 becomes -2550 and 255 becomes 2550. A Laplacian goes through the
// same formula, so a flat area gives -2550 there.
int32_t mapped(int v) {
    return 20 * v - 2550;
}

// The grey levels and the four-neighbour Laplacian (zero outside the image) of
// the centre cropW x cropH, as a KSAlloc'ed pair of planes; null when the image
// is smaller than the crop or memory is out.
int32_t* waterPlanes(const unsigned char* image, int width, int height, int cropW, int cropH) {
    if (image == nullptr || width < cropW || height < cropH) {
        return nullptr;
    }
    const size_t plane = static_cast<size_t>(cropW) * cropH;
    auto* planes = static_cast<int32_t*>(KSAlloc(2 * plane * sizeof(int32_t)));
    if (planes == nullptr) {
        return nullptr;
    }
    // For a 160 x 36 image and a 108 x 20 crop, top is 8 and left is 26. Neighbours just outside
    // the crop are still read from the image, so only the image's own edge counts as zero.
    const int top = (height - cropH) / 2;
    const int left = (width - cropW) / 2;
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= height
                   ? 0
                   : int{image[static_cast<size_t>(y) * width + x]};
    };
    for (int r = 0; r < cropH; ++r) {
        for (int c = 0; c < cropW; ++c) {
            const int x = left + c;
            const int y = top + r;
            const int laplacian =
                at(x + 1, y) + at(x - 1, y) + at(x, y - 1) + at(x, y + 1) - 4 * at(x, y);
            planes[static_cast<size_t>(r) * cropW + c] = mapped(at(x, y));
            planes[plane + static_cast<size_t>(r) * cropW + c] = mapped(laplacian);
        }
    }
    return planes;
}

}  // namespace

int rn_inference_water_detect(const int32_t* planes, int width, int height, const int32_t* weights,
                              int32_t probabilities[2], int biasShift) {
    // The sizes are compared after halving with rounding up, so widths of 107 and 108 and heights
    // of 19 and 20 pass. The weights must hold kIdWaterWeights values, as their number cannot be
    // checked here.
    if (planes == nullptr || weights == nullptr || probabilities == nullptr ||
        (width + 1) / 2 != kWaterInput.width / 2 || (height + 1) / 2 != kWaterInput.height / 2) {
        return -1;
    }
    const dl_weights table{weights, kIdWaterWeights};
    int32_t features[kWaterFeatures];
    // A result that is not negative is used as the number of weights consumed, which is where the
    // head starts in the table.
    const int trunk = ml_run_chain(kWaterTrunk, planes, ml_shape{2, width, height}, table, features,
                                   kWaterFeatures);
    if (trunk < 0) {
        return -1;
    }
    // The caller's table stays as it is: the shift goes into a copy of the head.
    int32_t head[kWaterHead];
    for (int k = 0; k < kWaterHead; ++k) {
        head[k] = dl_weight(table, static_cast<size_t>(trunk + k));
    }
    // Opposite signs move the two outputs apart by twice the shift; a positive one favours output
    // 0. The sums are made in 64 bits and clamped, so an extreme shift cannot wrap.
    head[kWaterHead - 2] = saturate(int64_t{head[kWaterHead - 2]} + biasShift);
    head[kWaterHead - 1] = saturate(int64_t{head[kWaterHead - 1]} - biasShift);
    int32_t logits[2];
    dl_rn_full_connect(features, kWaterFeatures, logits, dl_weights{head, kWaterHead}, 2);
    ml_softmax_percent(logits, 2, probabilities);
    // The result is 1 when output 1 is larger and 0 when output 0 wins or ties. If output 0 is at
    // or below the floor and output 1 does not exceed the floor, there is no decision and the
    // result is -1.
    int result = 0;
    int32_t first = logits[0];
    if (first <= kSaturated) {
        first = kSaturated;
        result = -1;
    }
    return first < logits[1] ? 1 : result;
}

int IDres_water_identifier_filter(const unsigned char* image, int width, int height,
                                  const int32_t* weights, int level) {
    const IdWorkStretch work(
        image, width, height,
        image != nullptr && stretchWanted(image_data_range_roi(image, width, height)));
    int32_t* planes =
        waterPlanes(work.pixels(), width, height, kWaterInput.width, kWaterInput.height);
    if (planes == nullptr) {
        return -1;
    }
    // Level -1 means no shift, as does the neutral 72. Level 75 gives 3 x 16384 = 49,152, which
    // favours the water class; levels below 72 work against it.
    const int64_t shift = level == -1 ? 0 : (int64_t{level} - kNeutralLevel) * 16384;
    int32_t probabilities[2];
    const int r = rn_inference_water_detect(planes, kWaterInput.width, kWaterInput.height, weights,
                                            probabilities, saturate(shift));
    KSFree(planes);
    // Class 0 is water here, so the class number must not be returned as the verdict: 0 becomes 2,
    // 1 becomes 0, and a failure stays -1.
    return r == 0 ? kWater : (r == 1 ? kNoWater : -1);
}

int ID_water_detect(const unsigned char* image, int width, int height, const int32_t* weights,
                    int threshold, int32_t probabilities[2], int* verdict) {
    if (weights == nullptr || probabilities == nullptr || verdict == nullptr) {
        return ID_ERR_WATER_FAILED;
    }
    // Only an image of exactly 132 x 32 goes to the second network, which then sees it whole.
    // Other sizes are cropped to 108 x 20 and fail if they are smaller.
    const bool second = width == 132 && height == 32;
    const int cropW = second ? 132 : kWaterInput.width;
    const int cropH = second ? 32 : kWaterInput.height;
    int32_t* planes = waterPlanes(image, width, height, cropW, cropH);
    if (planes == nullptr) {
        return ID_ERR_WATER_FAILED;
    }
    int32_t p[2];
    int waterClass = 0;
    // The table lengths are stated, not measured, so the caller must pass the weights that belong
    // to the network this image size selects.
    const int used =
        second ? ML_detect_water_617(planes, cropW, cropH, dl_weights{weights, kWaterWeights617}, p,
                                     &waterClass)
               : ML_detect_water(planes, cropW, cropH, dl_weights{weights, kIdWaterWeights}, p,
                                 &waterClass);
    KSFree(planes);
    if (used < 0) {
        return ID_ERR_WATER_FAILED;
    }
    // The caller's outputs are written only after the network succeeds. A probability equal to the
    // threshold counts as water: with 50, a value of 50 gives 2 and 49 gives 0.
    probabilities[0] = p[0];
    probabilities[1] = p[1];
    *verdict = p[0] < threshold ? kNoWater : kWater;
    return 0;
}

int ID_WaterDetectApi(const unsigned char* image, const unsigned char* stretched, int width,
                      int height, int threshold, const int32_t* weights, int robustRange,
                      int* score, int* verdict) {
    ID_DETECT_LOG(ALGO_LOG_INFO, "ID_WaterDetectApi==>start");
    if (weights == nullptr || score == nullptr) {
        return ID_ERR_WATER_FAILED;
    }
    // Both images must have the same width and height, since either may be chosen. A null verdict
    // is rejected by ID_water_detect.
    const unsigned char* chosen = stretchWanted(robustRange) ? stretched : image;
    int32_t probabilities[2];
    if (ID_water_detect(chosen, width, height, weights, threshold, probabilities, verdict) != 0) {
        return ID_ERR_WATER_FAILED;
    }
    *score = probabilities[0];
    ID_DETECT_LOG(ALGO_LOG_INFO, "ID_WaterDetectApi==>finish");
    return 0;
}

int IDWaterDetect(int* score, int* verdict, IDImageTypeParam param) {
    if (param.image == nullptr) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // The range comes from the image before stretching, because it decides whether the stretched
    // copy is used at all.
    const int range = image_data_range_roi(param.image, param.width, param.height);
    const IdWorkImage stretched(param.width, param.height);
    if (!stretched) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // A threshold of -1 selects the default of 50.
    const int threshold =
        param.waterThreshold == -1 ? kDefaultWaterThreshold : param.waterThreshold;
    IDMaxMinNorImage(stretched.data(), param.image, param.width, param.height);
    return ID_WaterDetectApi(param.image, stretched.data(), param.width, param.height, threshold,
                             param.waterWeights, range, score, verdict);
}

}  // namespace idsys
