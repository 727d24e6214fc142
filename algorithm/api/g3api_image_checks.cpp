/*
 * Judges a single raw image for wetness or coverage, working on copies because several steps
 * rewrite the pixels in place. The two simple detectors share onCopy, which checks, copies, runs
 * the detector and frees. The coverage check instead fills a Work with a copy and a second image,
 * lets coverageBy choose the method by number, and frees both at the end. Three of the method
 * paths end in edgeTail, which corrects the counted coverage by the edge length of its map.
 */
#include "algorithm/api/g3api_image_checks.h"

#include <cstring>

#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_image_size.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/id/id_pixel_fix.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// Ceiling of g3_vdm_edge_adjust only; byOtsu is not clamped by it and can reach 256.
constexpr int kFullCoverage = 128;
constexpr int kBlockStep = 10;

// A library image holding the caller's bytes, or null.
unsigned char** copyOf(const unsigned char* image, int width, int height) {
    // Does not check the size itself: callers must have passed it through g3_check_size_served.
    unsigned char** copy = G3AllocByteImage(width, height);
    if (copy != nullptr) {
        std::memcpy(copy[0], image, g3_pixels(width, height));
    }
    return copy;
}

// What a coverage method works with: a is the copy it may overwrite, b receives the map from the
// counting step, and map is the caller's optional buffer.
struct Work {
    unsigned char** a;
    unsigned char** b;
    int width;
    int height;
    unsigned char* map;
};

// Called from byOtsu and edgeTail only. The other methods leave the caller's map as it was.
void copyMap(const Work& w) {
    if (w.map != nullptr) {
        std::memcpy(w.map, w.b[0], g3_pixels(w.width, w.height));
    }
}

// Rates the zero pixels of the map against the image size, both less 1000 and in sixteenths, on a
// scale of 0 to 256. With 100 x 100 pixels and 6000 zeros, d is 312 and e is 562, giving 142.
// Images under 1016 pixels make e less than 1 and give -1. The gap is only logged.
int byOtsu(const Work& w) {
    const int gap = img_util::auto_gap_by_otsu(w.a[0], w.width, w.height, 150, 80);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992902==>%d", gap);
    img_util::medium_filter(w.a[0], w.width, w.height);
    // The percentage is discarded; this call is made for the map it leaves in b.
    int unused = 0;
    img_util::count_percentage_bsd_opt(w.a, w.width, w.height, w.b, 0, 90, &unused);
    copyMap(w);
    const size_t count = g3_pixels(w.width, w.height);
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        n += w.b[0][i] == 0 ? 1 : 0;
    }
    const int d = n > 999 ? (n - 1000) >> 4 : 0;
    const int e = (w.width * w.height - 1000) / 16;
    return e < 1 ? -1 : d * 256 / e;
}

int bySbsd(const Work& w) {
    // Starts at -1 so that a check that fails without writing a value still yields the failure
    // value.
    int v = -1;
    const int rc = img_util::check_vdm_sbsd(w.a[0], w.width, w.height, nullptr, &v);
    if (rc != 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992903==>%d, %d", rc, v);
    }
    return v;
}

int byQuickMatch(const Work& w) {
    qm_option* option = qm_alloc_option();
    qm_features* set = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    int v = -1;
    if (option != nullptr && set != nullptr) {
        option->hog_quality = 1;
        option->block_quality = 0;
        option->smooth_kind = 0;
        const int points = qm_extract(w.a[0], w.width, w.height, set, option);
        // Without points the extractor's own return is passed on, so the result is then 0 or its
        // negative code.
        v = points > 0 ? set->orientation_quality : points;
    }
    KSFree(set);
    qm_free_option(option);
    return v;
}

int byNetwork(const Work& w) {
    unsigned int v = 0;
    const int rc = idsys::IPml_vdm_DU528(w.a[0], w.width, w.height,
                                         dl_weights{WGT_VDM_528, WGT_VDM_528_values}, &v);
    return rc == 0 ? static_cast<int>(v) : -1;
}

// Closing stage shared by the gray, levelled and reversed methods. The count fills b, and the edge
// length is then measured on that map, so this order matters.
int edgeTail(const Work& w, int method) {
    img_util::medium_filter(w.a[0], w.width, w.height);
    int v = -1;
    const int rc = img_util::count_percentage_bsd_opt2(w.a, w.width, w.height, w.b, 0, 128, 1, &v);
    if (rc != 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992904==>%d, %d", rc, v);
    }
    copyMap(w);
    return g3_vdm_edge_adjust(v, idsys::IDcheck_edge_length(w.b[0], w.width, w.height), method);
}

int coverageBy(const Work& w, int method) {
    switch (method) {
        case G3_VDM_OTSU:
            return byOtsu(w);
        case G3_VDM_SBSD:
            return bySbsd(w);
        case G3_VDM_GRAY:
        case G3_VDM_GRAY_STRONG:
            // Both gray methods treat the pixels alike. They differ only in the weight
            // g3_vdm_edge_adjust gives the correction, which is why the method is passed on.
            idsys::IDvdm_to_gray(w.a[0], w.width, w.height);
            return edgeTail(w, method);
        case G3_VDM_QUICK_MATCH:
            return byQuickMatch(w);
        case G3_VDM_GRAY_LEVELLED:
            // The one step that sets this method apart from G3_VDM_GRAY; it has to see the pixels
            // before the gray conversion changes them.
            idsys::IPremove_vertical_line_byte(w.a[0], w.width, w.height);
            idsys::IDvdm_to_gray(w.a[0], w.width, w.height);
            return edgeTail(w, method);
        case G3_VDM_BLOCKS:
            return idsys::IP613_check_vdm_coverage(w.a[0], w.width, w.height, kBlockStep,
                                                   kBlockStep);
        case G3_VDM_NETWORK:
            return byNetwork(w);
        case G3_VDM_REVERSED:
            reverse_color(w.a[0], w.width, w.height);
            return edgeTail(w, method);
        default:
            return -1;
    }
}

// Relies on the method codes running from 1 to 9 without a gap. A new code needs both this range
// and a case in coverageBy.
bool methodServed(int method) {
    return method >= G3_VDM_OTSU && method <= G3_VDM_NETWORK;
}

// The detector's result on a copy of the caller's image.
template <typename Detect>
int onCopy(const unsigned char* image, int width, int height, const int* out, Detect detect) {
    // The out pointer is only tested here. The detector writes through the pointer its lambda
    // captured, so it must be the same one.
    if (image == nullptr || out == nullptr || !g3_check_size_served(width, height)) {
        return G3_ERR_NULL;
    }
    unsigned char** copy = copyOf(image, width, height);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int result = detect(copy);
    G3FreeImage(copy);
    return result;
}

}  // namespace

void reverse_color(unsigned char* image, int width, int height) {
    const size_t count = g3_pixels(width, height);
    for (size_t i = 0; i < count; ++i) {
        // The operand is promoted to int, so 10 becomes -11; the cast keeps the low byte, 245.
        image[i] = static_cast<unsigned char>(~image[i]);
    }
}

int g3api_algo_wet_finger_detector(const unsigned char* image, int width, int height, int* score) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992601==>");
    const int result = onCopy(image, width, height, score, [&](unsigned char** copy) {
        return img_util::wet_finger_detector(copy, width, height, score);
    });
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9926FF==>%d", result);
    return result;
}

int g3api_algo_count_percentage_bsd(const unsigned char* image, int width, int height,
                                    int* percentage) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992701==>");
    const int result = onCopy(image, width, height, percentage, [&](unsigned char** copy) {
        return img_util::count_percentage_bsd(copy, width, height, nullptr, percentage);
    });
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9927FF==>%d", result);
    return result;
}

int g3api_algo_check_vdm_coverage(const unsigned char* image, int width, int height,
                                  unsigned char* map, int method) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992901==>");
    if (image == nullptr || !g3_check_size_served(width, height) || !methodServed(method)) {
        return -1;
    }
    Work w{copyOf(image, width, height), G3CAllocByteImage(width, height), width, height, map};
    // Either allocation may have failed, which gives -1. Both images are released below in every
    // case, so one that succeeded does not leak.
    const int v = w.a != nullptr && w.b != nullptr ? coverageBy(w, method) : -1;
    G3FreeImage(w.a);
    G3FreeImage(w.b);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9929FF==>%d", v);
    return v;
}

// Takes d as the edge length per hundred of coverage. Coverage 50 with edge length 300 gives d =
// 600, above 200, so 600 >> 4 = 37 is taken off and 13 remains; at double weight the result is
// clamped to 0. From 150 to 200 nothing changes. Coverage 100 with edge length 70 gives d = 70,
// then (70 - 150) / 16 = -5, which raises the result to 105, or 110 at double weight.
int g3_vdm_edge_adjust(int coverage, int edge_length, int method) {
    int d = edge_length * 100;
    // Coverage of zero or less would make the division meaningless or impossible, so d then stays
    // at a hundred times the edge length.
    if (coverage > 0) {
        d /= coverage;
    }
    if (d > 200) {
        d >>= 4;
    } else if (d >= 150) {
        d = 0;
    } else {
        d = (d - 150) / 16;
    }
    const int weight = method == G3_VDM_GRAY_STRONG || method == G3_VDM_REVERSED ? 2 : 1;
    const int v = coverage - weight * d;
    return v < 0 ? 0 : (v > kFullCoverage ? kFullCoverage : v);
}

void g3api_finger_off() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996001==>");
    // After this, an extraction with a non-zero stack_continue finds no stack and adds nothing
    // until one with zero starts it again.
    clear_stack_img_info();
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9960FF==>");
}
