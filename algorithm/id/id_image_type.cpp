/*
 * Combines the empty, water and coverage tests into one image type. IDImageTypeRun copies the
 * image, makes room for its stretched version and an optional mask, and lets runTests fill the
 * scores and verdicts. IDImageTypeDecide then weighs the verdicts against each other, unless a
 * test failed. The two public entries differ in whether they hand back the mask.
 */
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/id_work.h"

namespace idsys {

namespace {

constexpr int kDoubtfulWidth = 120;  // the sensor whose doubtful images may be covered
constexpr int kDoubtfulHeight = 25;

// Runs the three tests on the copy and its stretch, stopping at the first failure.
int runTests(IDWaterTest water, const IDImageTypeParam& param, const IdWorkImage& copy,
             const IdWorkImage& stretch, unsigned char* const* mask, IDImageTypeScore* scores,
             IDTestVerdicts* verdicts) {
    const int width = param.width;
    const int height = param.height;
    // Measured once on the unstretched copy and shared by the three tests.
    const int range = image_data_range_roi(copy.data(), width, height);
    // The water and coverage tests read the stretch, so it is filled before them.
    IDMaxMinNorImage(stretch.data(), copy.data(), width, height);
    int rc =
        IDEmptyDetectionAPI(copy.rows(), width, height, param.emptyThresholdA,
                            param.emptyThresholdB, range, &scores->emptyScore, &verdicts->empty);
    if (rc == 0) {
        rc = water(param.image, stretch.data(), width, height, param.waterThreshold,
                   param.waterWeights, range, &scores->waterScore, &verdicts->water);
    }
    if (rc == 0) {
        rc = IPCoveragePCTAPI(mask, copy.rows(), stretch.rows(), width, height, range,
                              param.coverageThreshold, &scores->coverage, &verdicts->coverage);
    }
    return rc;
}

}  // namespace

// Sets the four thresholds alone; the image, its size and the water weights remain the caller's to
// fill in.
void IDImageType_sensordefault(IDImageTypeParam* param, int sensorType) {
    if (param == nullptr) {
        return;
    }
    param->emptyThresholdA = sensorType == 19 ? 95 : sensorType == 20 ? 91 : 85;
    param->emptyThresholdB = 45;
    param->waterThreshold = 50;
    param->coverageThreshold = 50;
}

int IDImageTypeDecide(IDTestVerdicts verdicts, const IDImageTypeScore& scores, int width,
                      int height, int thresholdB) {
    int empty = verdicts.empty;
    // With threshold B at 45 the limit is 135 / 4 = 33, so a doubtful image of this size with
    // coverage 33 counts as not empty.
    if (width == kDoubtfulWidth && height == kDoubtfulHeight && empty == ID_TYPE_DOUBTFUL &&
        scores.coverage >= (3 * thresholdB) / 4) {
        empty = ID_TYPE_NOT_EMPTY;
    }
    // On a not-empty image water wins over coverage, whatever the scores.
    if (empty == ID_TYPE_NOT_EMPTY) {
        return verdicts.water == ID_TYPE_WATER ? ID_TYPE_WATER : verdicts.coverage;
    }
    // A tie goes to water: scores of 60 and 60 give water, an empty score of 61 against 60 keeps
    // the empty or doubtful verdict.
    return verdicts.water != 0 && scores.emptyScore <= scores.waterScore ? verdicts.water : empty;
}

int IDImageTypeRun(IDWaterTest water, unsigned char* mask, IDImageTypeScore* scores, int* type,
                   const IDImageTypeParam& param) {
    const int width = param.width;
    const int height = param.height;
    const IdWorkImage copy(param.image, width, height);
    const IdWorkImage stretch(width, height);
    // Without a mask the width is 0 and this image is not usable, which is why the check below
    // looks at it just when a mask was asked for.
    const IdWorkImage coverageMask(mask != nullptr ? width : 0, height);
    if (water == nullptr || scores == nullptr || type == nullptr || !copy || !stretch ||
        (mask != nullptr && !coverageMask)) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // Coverage has to start at 0 because the partial-finger test adds to it; scores of tests that
    // did not run also stay 0.
    IDImageTypeScore s{0, 0, 0};
    IDTestVerdicts verdicts{ID_TYPE_NOT_EMPTY, 0, 0};
    const int rc = runTests(water, param, copy, stretch,
                            mask != nullptr ? coverageMask.rows() : nullptr, &s, &verdicts);
    // Copied after a failed run too, so the caller's mask is overwritten either way.
    if (mask != nullptr) {
        std::memcpy(mask, coverageMask.data(), static_cast<size_t>(width) * height);
    }
    *scores = s;
    *type = rc == 0 ? IDImageTypeDecide(verdicts, s, width, height, param.emptyThresholdB)
                    : ID_TYPE_FAILED;
    return rc;
}

int IDImageType(IDImageTypeScore* scores, int* type, IDImageTypeParam param) {
    return IDImageTypeRun(ID_WaterDetectApi, nullptr, scores, type, param);
}

int IDImageType_mask(unsigned char* mask, IDImageTypeScore* scores, int* type,
                     IDImageTypeParam param) {
    return IDImageTypeRun(ID_WaterDetectApi, mask, scores, type, param);
}

}  // namespace idsys
