/*
 * Runs a single-output network over a byte image and reports the result on a scale of 0 to 100.
 * Both functions use output, which maps the pixels into a temporary int32 plane, runs the network
 * and frees the plane. Negative codes pass through unscaled, so the sign separates errors from
 * results.
 */
#include <algorithm>
#include <cstddef>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kVdmWidth = 57;
constexpr int kVdmHeight = 46;

using Network = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

// The network's single output on the mapped width x height pixels, or a failure.
template <typename Map>
int output(const unsigned char* image, int width, int height, dl_weights weights, Map map,
           Network network, int32_t* out) {
    if (image == nullptr || width < 1 || height < 1) {
        return G3_ERR_ARGUMENT;
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* plane = static_cast<int32_t*>(KSAlloc(cells * sizeof(int32_t)));
    if (plane == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    for (size_t i = 0; i < cells; ++i) {
        plane[i] = map(image[i]);
    }
    const int used = network(plane, width, height, weights, out);
    KSFree(plane);
    return used;
}

}  // namespace

// Ignores the size arguments and reads 57 x 46 = 2622 bytes, which the image must hold.
int MLvdm_check(const unsigned char* image, int, int, dl_weights weights) {
    int32_t out = 0;
    const int used = output(
        image, kVdmWidth, kVdmHeight, weights, [](unsigned char v) { return int32_t{v}; },
        ml_predict_VDM, &out);
    // 256 stands for 100 percent here: 128 gives 50 and 200 gives 78.
    return used < 0 ? used : (std::clamp(out, 0, 256) * 100) >> 8;
}

int MLvdm_528_check_crop_116(const unsigned char* image, int width, int height,
                             dl_weights weights) {
    int32_t out = 0;
    // Stretches bytes to 0..1016; 64 becomes 255.
    const int used = output(
        image, width, height, weights, [](unsigned char v) { return int32_t{(v * 255) >> 6}; },
        ml_vgg_predict_528_VDM_crop_116, &out);
    // The raw output counts in tenths, so 457 gives 45.
    return used < 0 ? used : std::clamp(out, 0, 1000) / 10;
}
