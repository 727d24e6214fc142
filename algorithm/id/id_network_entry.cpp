/*
 * Entry points that check their arguments, prepare a working copy of a grey image and run an
 * image-type or palm-touch network on it. The robust range of the original image usually decides
 * whether the copy is stretched; networks that take 32-bit input then get a plane mapped from the
 * copy, allocated and freed within the call. Weights are the caller's and are passed straight
 * through. Some functions return the network's answer itself, others store it through a pointer
 * and return a status.
 */
#include <cstddef>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_networks.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"
#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace idsys {

namespace {

// Robust-range bands in which the working copy is the stretch.
struct Band {
    // Both ends belong to the band: for 33 to 100, ranges of 33 and 100 are stretched, 32 and 101
    // are not.
    int low;
    int high;
};
constexpr Band kImageType528Band{33, 100};
constexpr Band kPalmBand{14, 130};
constexpr int kResultNegative = -1000;

size_t pixelsOf(int width, int height) {
    // Each side is widened first, so the product is not formed in int.
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

bool usable(const unsigned char* img, int width, int height) {
    return img != nullptr && detail::imageUsable(width, height);
}

bool inBand(const unsigned char* img, int width, int height, Band band) {
    // The range is measured on the original image, before any stretch.
    const int range = image_data_range_roi(img, width, height);
    return range >= band.low && range <= band.high;
}

// The mapped copy as a KSAlloc'ed plane; null when memory is out.
template <typename Map>
int32_t* planeOf(const unsigned char* copy, int width, int height, Map map) {
    const size_t n = pixelsOf(width, height);
    // The caller frees the plane with KSFree.
    int32_t* plane = static_cast<int32_t*>(KSAlloc(n * sizeof(int32_t)));
    if (plane != nullptr) {
        for (size_t i = 0; i < n; ++i) {
            plane[i] = map(copy[i]);
        }
    }
    return plane;
}

int32_t palmLevel(unsigned char v) {
    // Centres the grey scale on zero: 0 gives -2550, 127 gives -10, 128 gives 10 and 255 gives
    // 2550. No grey value maps to 0.
    return 20 * v - 2550;
}

// The ZU617 network on the copy as 20v - 2550.
int zu617OnCopy(const unsigned char* copy, int width, int height, dl_weights weights,
                int32_t* probability, int threshold) {
    int32_t* plane = planeOf(copy, width, height, palmLevel);
    if (plane == nullptr) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    const int result = MLpalm_touch_ZU617(plane, width, height, weights, probability, threshold);
    // The plane is needed only during inference and is released whatever the network returned.
    KSFree(plane);
    return result;
}

int thresholdOrDefault(int threshold) {
    // Only -1 selects the default; 0 and other negative values go to the network unchanged.
    return threshold == -1 ? kPalmDefaultThreshold : threshold;
}

}  // namespace

int IDimage_type_general(const unsigned char* img, int width, int height, dl_weights weights,
                         int* imageClass) {
    if (img == nullptr || weights.values == nullptr || imageClass == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    const int c = MLimage_type_VA616(img, width, height, weights);
    // An answer of -1 is stored as a class and reported as success. Only codes below -1 count as
    // failures, and they leave *imageClass untouched.
    if (c < -1) {
        return c;
    }
    *imageClass = c;
    return G3_OK;
}

int IPres_image_type_identifier_filter_typical_616(const unsigned char* img, int width, int height,
                                                   dl_weights weights) {
    // Other sizes, and a null image, go to the network as they are, so its own checks decide the
    // result.
    if (width != kImageType528Width || height != kImageType528Height || img == nullptr) {
        return MLimage_type_VA616(img, width, height, weights);
    }
    // The stretch is requested whatever the range, unlike the band test in the entry points below.
    const IdWorkStretch copy(img, width, height, true);
    if (copy.pixels() == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    return MLimage_type_VA616(copy.pixels(), width, height, weights);
}

int IPres_image_type_identifier_filter_528(const unsigned char* img, int width, int height,
                                           dl_weights weights) {
    if (img == nullptr || width != kImageType528Width || height != kImageType528Height) {
        return G3_ERR_ARGUMENT;
    }
    const IdWorkStretch copy(img, width, height, inBand(img, width, height, kImageType528Band));
    // A failed copy or a failed plane both leave plane null, which skips the network and yields
    // G3_ERR_NO_MEMORY. The mapping 2v - 255 takes 0 to -255 and 255 to 255.
    int32_t* plane = copy.pixels() == nullptr
                         ? nullptr
                         : planeOf(copy.pixels(), width, height,
                                   [](unsigned char v) { return int32_t{2 * v - 255}; });
    const int c = plane == nullptr ? G3_ERR_NO_MEMORY
                                   : rn_inference_five_classes_528(plane, width, height, weights);
    KSFree(plane);
    return c;
}

// Gives callers the threshold that -1 stands for in the palm entry points.
void IDImageType_sensorpalmdefault(int* threshold) {
    if (threshold != nullptr) {
        *threshold = kPalmDefaultThreshold;
    }
}

int IDpalm_touch_general(const unsigned char* img, int width, int height, dl_weights weights,
                         int* result) {
    if (img == nullptr || weights.values == nullptr || result == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    const int d = MLpalm_touch_VA616(img, width, height, weights);
    *result = d;
    // *result is already written here, so after a -1000 the caller can still read the network's
    // own negative code.
    return d < 0 ? kResultNegative : G3_OK;
}

int IPpalm_touch_general(const unsigned char* img, int width, int height, dl_weights weights) {
    if (!usable(img, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    const IdWorkStretch copy(img, width, height, inBand(img, width, height, kPalmBand));
    if (copy.pixels() == nullptr) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // The network calls take a place for the probability, but this entry point does not hand it
    // on.
    int32_t probability = 0;
    // Both sides must match exactly; an image with width and height swapped goes to the crop
    // network.
    const bool zu617 = width == kPalmZU617Width && height == kPalmZU617Height;
    return zu617 ? zu617OnCopy(copy.pixels(), width, height, weights, &probability,
                               kPalmDefaultThreshold)
                 : MLpalm_touch_general1C(copy.pixels(), width, height, weights, &probability,
                                          kPalmDefaultThreshold);
}

int IPpalm_touch_1Cgeneral(const unsigned char* img, int width, int height, dl_weights weights,
                           int32_t* probability, int threshold, int* range) {
    if (!usable(img, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    // Measured once, for both the caller and the band test. *range is set before the copy is made,
    // so it holds the range even when memory runs out.
    const int r = image_data_range_roi(img, width, height);
    if (range != nullptr) {
        *range = r;
    }
    const IdWorkStretch copy(img, width, height, r >= kPalmBand.low && r <= kPalmBand.high);
    if (copy.pixels() == nullptr) {
        // Lack of memory is G3_ERR_NO_MEMORY here but ID_ERR_NO_WORK_IMAGE in the two neighbouring
        // palm functions, so callers cannot share one comparison.
        return G3_ERR_NO_MEMORY;
    }
    return MLpalm_touch_general1C(copy.pixels(), width, height, weights, probability,
                                  thresholdOrDefault(threshold));
}

int IPpalm_touch_ZU617(const unsigned char* img, int width, int height, dl_weights weights,
                       int32_t* probability, int threshold) {
    if (!usable(img, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    const IdWorkStretch copy(img, width, height, inBand(img, width, height, kPalmBand));
    if (copy.pixels() == nullptr) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // The size is not compared with the network's here; the network itself answers -1 for one it
    // does not take.
    return zu617OnCopy(copy.pixels(), width, height, weights, probability,
                       thresholdOrDefault(threshold));
}

}  // namespace idsys
