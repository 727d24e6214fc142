/*
 * Feeds palm-touch and image-type networks with centred integer planes. The functions that take a
 * byte image go through onCrop, which checks the size, allocates a plane, maps the centre crop
 * into it, runs the network and frees the plane. Where a probability is wanted, palmDecision picks
 * it out of the network's two percentages; palmOnCrop calls it for images, while ready-made planes
 * reach it directly. The network's return value is passed back unchanged, next to the G3_ERR codes
 * of the checks made here.
 */
#include <cstddef>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

static_assert(kCropWidth == kPalmWidth && kCropHeight == kPalmHeight,
              "the crop is what the networks take");

namespace {

// Centres 0..255 on zero in steps of 2: 0 gives -255, 127 gives -1 and 128 gives 1.
int32_t imageTypeLevel(unsigned char v) {
    return 2 * v - 255;
}

// Ten times imageTypeLevel's scale: 0 gives -2550, 128 gives 10 and 255 gives 2550.
int32_t palmLevel(unsigned char v) {
    return 20 * v - 2550;
}

// Runs network(plane) on the mapped centre crop of an image at least 108 x 20.
template <typename Map, typename Network>
int onCrop(const unsigned char* image, int width, int height, Map map, Network network) {
    if (image == nullptr || width < kCropWidth || height < kCropHeight) {
        return G3_ERR_ARGUMENT;
    }
    int32_t* plane = static_cast<int32_t*>(KSAlloc(kCropWidth * kCropHeight * sizeof(int32_t)));
    if (plane == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // An odd surplus leaves the extra row or column at the bottom or right: 3 spare columns skip 1
    // on the left and 2 on the right.
    const unsigned char* origin = image +
                                  static_cast<ptrdiff_t>((height - kCropHeight) / 2) * width +
                                  (width - kCropWidth) / 2;
    for (int r = 0; r < kCropHeight; ++r) {
        for (int c = 0; c < kCropWidth; ++c) {
            // The crop is packed, while source rows stay a full image width apart.
            plane[r * kCropWidth + c] = map(origin[static_cast<ptrdiff_t>(r) * width + c]);
        }
    }
    const int result = network(plane);
    KSFree(plane);
    return result;
}

using PalmNetwork = int (*)(const int32_t*, int, int, dl_weights, int32_t*, int32_t);

// The network's decision on a plane of width x height; *probability gets the
// second class's percentage, 0 when the network did not run.
int palmDecision(PalmNetwork network, const int32_t* plane, int width, int height,
                 dl_weights weights, int32_t* probability, int threshold) {
    int32_t percentages[2] = {0, 0};
    const int result = plane == nullptr
                           ? G3_ERR_ARGUMENT
                           : network(plane, width, height, weights, percentages, threshold);
    if (probability != nullptr) {
        *probability = percentages[1];
    }
    return result;
}

int palmOnCrop(PalmNetwork network, const unsigned char* image, int width, int height,
               dl_weights weights, int32_t* probability, int threshold) {
    // onCrop can fail before it calls the lambda, and then palmDecision has stored no probability.
    // The flag tells that case from a network failure, where the stored value must stay.
    bool ran = false;
    const int result = onCrop(image, width, height, palmLevel, [&](const int32_t* plane) {
        ran = true;
        return palmDecision(network, plane, kCropWidth, kCropHeight, weights, probability,
                            threshold);
    });
    if (!ran && probability != nullptr) {
        *probability = 0;
    }
    return result;
}

}  // namespace

int MLimage_type_VA616(const unsigned char* image, int width, int height, dl_weights weights) {
    return onCrop(image, width, height, imageTypeLevel, [&](const int32_t* plane) {
        return ml_image_type_six_classes_616(plane, kCropWidth, kCropHeight, weights);
    });
}

int MLpalm_touch_VA616(const unsigned char* image, int width, int height, dl_weights weights) {
    return onCrop(image, width, height, palmLevel, [&](const int32_t* plane) {
        return ml_palm_touch_616(plane, kCropWidth, kCropHeight, weights);
    });
}

int MLpalm_touch_general(const unsigned char* image, int width, int height, dl_weights weights,
                         int32_t* probability, int threshold) {
    return palmOnCrop(ml_palm_touch_general, image, width, height, weights, probability, threshold);
}

int MLpalm_touch_general1C(const unsigned char* image, int width, int height, dl_weights weights,
                           int32_t* probability, int threshold) {
    return palmOnCrop(ml_palm_touch_general1C, image, width, height, weights, probability,
                      threshold);
}

// The two size arguments are ignored: the planes must be laid out as kPalmWidth x kPalmHeight
// whatever the caller passes.
int MLpalm_touch_general2C(const int32_t* planes, int, int, dl_weights weights,
                           int32_t* probability, int threshold) {
    return palmDecision(ml_palm_touch_general2C, planes, kPalmWidth, kPalmHeight, weights,
                        probability, threshold);
}

// No crop or level mapping happens here; the plane goes to the network with the caller's own size
// and values.
int MLpalm_touch_ZU617(const int32_t* plane, int width, int height, dl_weights weights,
                       int32_t* probability, int threshold) {
    return palmDecision(ml_palm_touch_ZU617, plane, width, height, weights, probability, threshold);
}
