/*
 * Wraps the generator networks behind argument checks and a single failure code. The wet and heavy
 * converters pass the image straight to the same network call. Super resolution has more steps: it
 * predicts extra rows above and below, resamples the taller image to the output size and runs the
 * network on that. Its output size must match the one computed here from the input.
 */
#include "algorithm/id/id_generators.h"

#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_fixed_point.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace idsys {

namespace {

constexpr int kEdgeRows = 3;
// 1.4 * 1024 is 1433.6, not a whole number; five times that is 7168 exactly, and kScaleDivisor
// takes the 5 out again.
constexpr int64_t kScaleQ10 = 7168;  // 1.4 in Q10, times 5
constexpr int64_t kScaleDivisor = 5;

int enlargedSide(int64_t side) {
    // Side 120 gives 172032 in Q10, which is 168. The 64-bit product keeps large sides from
    // overflowing.
    return static_cast<int>(g3_round_q10(side * kScaleQ10 / kScaleDivisor));
}

bool generatorArguments(const unsigned char* image, const unsigned char* out, dl_weights weights) {
    return image != nullptr && out != nullptr && weights.values != nullptr;
}

// The image with its predicted border rows into extended, width x (height + 6).
bool predictBorderRows(const unsigned char* image, int width, int height,
                       const IdWorkImage& extended) {
    // The network gets its scratch memory from here, sized by its own workspace function for this
    // image.
    IdWorkArray<int32_t> workspace(MLgenerate_edge_7to3_workspace(width, height, 0));
    if (!workspace) {
        return false;
    }
    // The call takes the sizes by pointer, so it gets local copies.
    int w = width;
    int h = height;
    return MLgenerate_edge_7to3(image, extended.data(), &w, &h, kEdgeRows, 0,
                                dl_weights{IDVGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3,
                                           IDVGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values},
                                workspace.get()) == 0;
}

}  // namespace

int IDgenerate_WettoNormal(const unsigned char* image, unsigned char* out, int width, int height,
                           dl_weights weights) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "996100==>");
    if (!generatorArguments(image, out, weights) ||
        MLgenerate_WettoNormal(image, out, width, height, weights) != 0) {
        return ID_ERR_NO_IMAGE;
    }
    ID_DETECT_LOG(ALGO_LOG_TRACE, "9961FF==>");
    return 0;
}

// Makes the same network call as IDgenerate_WettoNormal; the caller's weights make the difference.
int IDgenerate_HeavytoLight(const unsigned char* image, unsigned char* out, int width, int height,
                            dl_weights weights) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "997101==>%d %d", width, height);
    if (!generatorArguments(image, out, weights) ||
        MLgenerate_WettoNormal(image, out, width, height, weights) != 0) {
        return ID_ERR_NO_IMAGE;
    }
    ID_DETECT_LOG(ALGO_LOG_TRACE, "9971ff==>");
    return 0;
}

int IDgenerate_SuperResolution(const unsigned char* image, unsigned char* out, int width,
                               int height, int outWidth, int outHeight, dl_weights weights) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "996701==>");
    const int w = enlargedSide(width);
    // The six predicted rows count before scaling: height 25 becomes 31 and then 43. The 64-bit
    // constant widens the sum.
    const int h = enlargedSide(height + int64_t{2 * kEdgeRows});
    // Checked before the pointers, so a wrong size is reported as such even when the image is
    // null.
    if (outWidth != w || outHeight != h) {
        return ID_ERR_OUTPUT_SIZE;
    }
    if (!generatorArguments(image, out, weights)) {
        return ID_ERR_NO_IMAGE;
    }
    const IdWorkImage extended(width, height + 2 * kEdgeRows);
    if (!extended || !predictBorderRows(image, width, height, extended)) {
        return ID_ERR_NO_IMAGE;
    }
    unsigned char** enlarged = resample_image(extended.data(), width, height + 2 * kEdgeRows, w, h);
    if (enlarged == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    const int rc = MLgenerate_SuperResolution(enlarged[0], out, w, h, weights);
    // Freed before rc is looked at, so the failure path does not leak the enlarged image.
    G3FreeImage(enlarged);
    if (rc != 0) {
        return ID_ERR_NO_IMAGE;
    }
    ID_DETECT_LOG(ALGO_LOG_TRACE, "9967FF==>");
    return 0;
}

}  // namespace idsys
