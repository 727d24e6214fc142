#ifndef ALGORITHM_ID_ID_IMAGE_TYPE_H
#define ALGORITHM_ID_ID_IMAGE_TYPE_H

#include <cstdint>

#include "algorithm/id/id_image_param.h"
#include "algorithm/id/idsys.h"

// The image tests of the image-detection library: empty, partial finger and the
// combined image type. Images are width x height grey bytes; an ID byte image is
// one from IDAllocByteImage (idsys.h), whose rows lie back to back. Images of
// more than kIdMaxPixels pixels, sizes below 1 and null images fail like a work
// image that cannot be had.
namespace idsys {

// --- Parameters, scores and verdicts --------------------------------------------
struct IDImageTypeScore {
    int32_t emptyScore;
    int32_t waterScore;  // water probability in percent
    int32_t coverage;    // percent
};

enum : int {
    ID_TYPE_FAILED = -1,
    ID_TYPE_NOT_EMPTY = 0,
    ID_TYPE_EMPTY = 1,
    ID_TYPE_WATER = 2,
    ID_TYPE_COVERED = 3,
    ID_TYPE_PARTIAL = 4,
    ID_TYPE_DOUBTFUL = 5,
};

// Failures of the tests (besides ID_ERR_NO_IMAGE and ID_ERR_NO_WORK_IMAGE).
constexpr int ID_ERR_TEST_FAILED = -1000;

// --- Partial finger -------------------------------------------------------------
// Covered percentage from a 13 x 13 minimum filter of imageA (robust range above
// 199) or of its stretch imageB, split by Otsu, ADDED to *coverage (the caller
// starts it at 0); rows between better-covered rows count as covered up to the
// lower of the two. With no clear split the image is empty (0) when its mid level
// is above 210, else covered (100). mask (may be null) gets 255 on finger pixels.
int IPPartialDetect(unsigned char* const* mask, const unsigned char* const* imageA,
                    const unsigned char* const* imageB, int robustRange, int width, int height,
                    int* coverage, int* threshold);
// The same as a verdict: ID_TYPE_PARTIAL when more than allowedUncovered per cent
// stay uncovered, else ID_TYPE_COVERED; ID_ERR_TEST_FAILED leaves it untouched.
int IPCoveragePCTAPI(unsigned char* const* mask, const unsigned char* const* imageA,
                     const unsigned char* const* imageB, int width, int height, int robustRange,
                     int allowedUncovered, int* coverage, int* verdict);
// The record's image through IPCoveragePCTAPI; mask (may be null) gets width x
// height bytes, all 0 when the test failed.
int IDCoveragePercentage(unsigned char* mask, int* coverage, int* verdict, IDImageTypeParam param);
// A 7 x 7 minimum filter variant; no clear split counts as covered (100).
int IDPartialDetection(unsigned char* const* mask, const unsigned char* const* image, int width,
                       int height, int* coverage);

// --- Empty image ----------------------------------------------------------------
// dst of (width + 2 border) x (height + 2 border) gets src with a mirrored border
// (the edge pixel not repeated); a border as wide as the image mirrors again.
void IDMirrorCopy(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int border);
// Box mean over (2 radius + 1)^2 with a mirrored border; dst is left alone when
// memory is out.
void IDBoxfilterboard101(unsigned char* const* dst, const unsigned char* const* src, int width,
                         int height, int radius);
// The inner (width - 2 border) x (height - 2 border) pixels of src into dst.
void idCrop(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
            int border);
// Empty scores from the statistics: mid level and mean deviation of the interior
// (mid1, dev1), of the 41 x 41 box mean (mid3, dev3), the mid level of the
// interior's 7 x 7 dilation (mid2) and the robust range; the second rule is for
// 108 x 21 images.
int IDgetEmptyscore(int p, int q, int range, int mid1, int dev1, int mid3, int dev3, int mid2);
int IDgetEmptyscore616(int p, int q, int range, int mid1, int dev1, int mid3, int dev3, int mid2);
// Verdict ID_TYPE_EMPTY from threshold A up, ID_TYPE_DOUBTFUL from B up, else
// ID_TYPE_NOT_EMPTY; on ID_ERR_NO_IMAGE the verdict is ID_TYPE_FAILED and the
// score untouched.
int IDEmptyDetectionAPI(const unsigned char* const* image, int width, int height, int thresholdA,
                        int thresholdB, int range, int* score, int* verdict);
int IDEmptyDetection(int* score, int* verdict, IDImageTypeParam param);

// --- Combined image type --------------------------------------------------------
// Thresholds A, B, water and coverage for the sensor type: 19 95/45/50/50, 20
// 91/45/50/50, others 85/45/50/50.
void IDImageType_sensordefault(IDImageTypeParam* param, int sensorType);

struct IDTestVerdicts {
    int empty;     // ID_TYPE_NOT_EMPTY, ID_TYPE_EMPTY or ID_TYPE_DOUBTFUL
    int water;     // ID_TYPE_WATER or 0
    int coverage;  // ID_TYPE_COVERED or ID_TYPE_PARTIAL
};
// One image type from the three verdicts: a doubtful 120 x 25 image covered at
// least three quarters of threshold B counts as not empty; a not-empty image is
// water or its coverage verdict; an empty or doubtful one is water when water
// scores at least as high as emptiness.
int IDImageTypeDecide(IDTestVerdicts verdicts, const IDImageTypeScore& scores, int width,
                      int height, int thresholdB);

// The water test the combined type runs: its score is the water probability in
// percent, its verdict ID_TYPE_WATER or 0; anything but 0 is a failure.
using IDWaterTest = int (*)(const unsigned char* image, const unsigned char* stretched, int width,
                            int height, int threshold, const int32_t* weights, int robustRange,
                            int* score, int* verdict);
// Runs the empty, water and coverage tests in turn and writes their scores and
// the image type (ID_TYPE_FAILED after a failed test, which ends the run).
// mask (may be null) gets the coverage mask, all 0 where the coverage test did
// not run. Returns 0, the failed test's code, or ID_ERR_NO_WORK_IMAGE with
// nothing written.
int IDImageTypeRun(IDWaterTest water, unsigned char* mask, IDImageTypeScore* scores, int* type,
                   const IDImageTypeParam& param);
// IDImageTypeRun with the library's water test (ID_WaterDetectApi); the second
// also hands back the coverage mask (width x height bytes) when mask is not null.
int IDImageType(IDImageTypeScore* scores, int* type, IDImageTypeParam param);
int IDImageType_mask(unsigned char* mask, IDImageTypeScore* scores, int* type,
                     IDImageTypeParam param);

}  // namespace idsys

#endif
