/*
 * Runs one extraction from a raw grey image to a finished feature set. `g3_extract` checks the
 * arguments and hands an `Extraction` through a fixed list of stages: rating and extending the raw
 * image, resampling it, building mask and coverage, normalising, detecting points and filling in
 * the result. The stages communicate through that structure alone, and each returns 0 or an error
 * code that stops the run. Buffers change owner by being moved and their old pointer set to null,
 * so a single `release` can clean up after success and after a failure at any stage.
 */
#include "algorithm/extract/g3_extract.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "algorithm/extract/g3_bad_block.h"
#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/extract/g3_round.h"
#include "algorithm/features/g3_uniqueness.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

// Reported as the area when neither the quality stage nor the coverage stage writes one.
constexpr int kFullArea = 128;
constexpr int kGridMargin = 16;
constexpr int kGridStep = 4;

bool typeIn(int type, std::initializer_list<int> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// What one extraction holds; released in one place whatever step failed.
struct Extraction {
    const g3_option* o;
    unsigned char** input;
    int w;
    int h;
    int rawW;
    int rawH;
    int area = kFullArea;  // written by the quality and the coverage stages
    int quality = 0;
    unsigned char** extended = nullptr;
    unsigned char** resampled = nullptr;
    unsigned char** grid = nullptr;
    unsigned char** mask = nullptr;
    int W = 0;
    int H = 0;
    int Wg = 0;
    int Hg = 0;
    extract_work* work = nullptr;
    g3_features* features = nullptr;
    block_info blocks{};
    unsigned char** blockMask = nullptr;
    bad_block_box* boxes = nullptr;
};

// The input image is absent here because it belongs to the caller unless `free_input_image` is
// set, in which case `resample` frees it.
void release(Extraction* e) {
    G3FreeImage(e->extended);
    G3FreeImage(e->resampled);
    G3FreeImage(e->grid);
    G3FreeImage(e->mask);
    free_extract(e->work);
    g3_free_features(e->features);
    G3FreeImage(e->blockMask);
    KSFree(e->boxes);
}

const unsigned char* const* current(const Extraction& e) {
    return e.extended != nullptr ? e.extended : e.input;
}

// Covers the current image with whole 16 x 16 blocks: a width of 170 gives 10 columns and leaves
// the last 10 pixels out.
int blockQuality(const Extraction& e) {
    return MLfinger_detect_three_type_16(
        current(e)[0], e.w, e.h, e.w >> 4, e.h >> 4,
        dl_weights{VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values}, nullptr);
}

// Asked both when classifying and when revoking, so the two stages cannot disagree on whether
// block data exist.
bool revokesBadBlocks(const g3_option* o) {
    return o->bad_block_mode != 0 && o->sensor_type == 23;
}

// Classes of the raw image's overlapping 16 x 16 blocks, made into a class map
// or boxes for the revocation. Without a classified block (no block fits, too
// many blocks, or no memory for the network) nothing is revoked.
int classifyBlocks(Extraction* e) {
    // Comes first in the list of stages because the classes describe the raw image, before its
    // intensity is normalised or its border extended.
    if (!revokesBadBlocks(e->o)) {
        return 0;
    }
    MLfinger_detect_three_type_616_16(
        e->input[0], e->w, e->h, e->w / 16 + 1, e->h / 16 + 1,
        dl_weights{VGG_WEIGHT_BLOCK_QTY_VA616, VGG_WEIGHT_BLOCK_QTY_VA616_values}, &e->blocks);
    if (e->blocks.count == 0) {
        return 0;
    }
    count_bad_block(&e->blocks, e->w, e->h, &e->blockMask, &e->boxes, e->o);
    const int mode = e->o->bad_block_mode;
    // Each mode needs its own form of the result: mode 1 the class map, mode 2 the boxes. Other
    // modes do not fail here.
    const bool missing =
        (mode == 1 && e->blockMask == nullptr) || (mode == 2 && e->boxes == nullptr);
    return missing ? G3_ERR_NO_MEMORY : 0;
}

// The sensors with a measure of their own rate the dark or wet share of the raw
// image: quality = 100 - the share.
int measureQuality(Extraction* e) {
    if (!typeIn(e->o->sensor_type, {23, 29})) {
        return 0;
    }
    uint32_t share = 0;
    int rc = 0;
    if (e->o->wet_detect_mode == 0) {
        rc = img_util::count_dark_percentage_bias(nullptr, e->input, e->w, e->h, 3, 128, 10, 2,
                                                  &share);
    } else if (e->o->wet_detect_mode == 1) {
        rc = img_util::get_wet_percentage(e->input, e->w, e->h, &share);
    } else {
        return 0;
    }
    if (rc == 0) {
        // A share of 30 gives area 30 and quality 70. A coverage mode of 1 or 2 passes `area` on
        // to be written again later.
        e->area = static_cast<int>(share);
        e->quality = 100 - static_cast<int>(share);
    }
    return rc;
}

int normaliseIntensity(Extraction* e) {
    return e->o->intensity_normalize == 1 ? img_util::intensity_normalize(e->input, e->w, e->h, 5)
                                          : 0;
}

int extendBorder(Extraction* e) {
    if (e->o->boundary_net <= 0) {
        // Types 23 and 29 are skipped so that the network does not overwrite the rating from
        // measureQuality.
        if (!typeIn(e->o->sensor_type, {23, 29})) {
            e->quality = blockQuality(*e);
        }
        return 0;
    }
    // Width and height go in by address, so later code must read `w` and `h` again and not assume
    // the raw size.
    e->extended = dl_predict_boundary_extend(e->input, &e->w, &e->h, e->o->boundary_net);
    if (e->extended == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Type 35 is left out as well, so with an extended border its quality stays at the initial 0.
    if (!typeIn(e->o->sensor_type, {23, 29, 35})) {
        e->quality = blockQuality(*e);
    }
    return 0;
}

// The scale is in 1/1024: a scale of 1536 turns 100 pixels into 150. The product is formed in 64
// bits.
int scaled(int s, int v) {
    return static_cast<int>(g3_div_round(int64_t{s} * v, 1024));
}

int resample(Extraction* e) {
    const int s = e->o->scale;
    e->W = scaled(s, e->w);
    e->H = scaled(s, e->h);
    // A width of 160 gives (160 - 16) / 4 = 36 grid columns; images narrower than the margin are
    // held at 0 instead of going negative.
    e->Wg = std::max((e->W - kGridMargin) / kGridStep, 0);
    e->Hg = std::max((e->H - kGridMargin) / kGridStep, 0);
    e->resampled = img_util::resample_image(current(*e)[0], e->w, e->h, e->W, e->H);
    G3FreeImage(e->extended);
    e->extended = nullptr;
    // The input is freed even if the resampling failed, as no later stage reads it. After this
    // point the caller must not use the image when the option is set.
    if (e->o->free_input_image != 0) {
        G3FreeImage(e->input);
        e->input = nullptr;
    }
    return e->resampled != nullptr ? 0 : G3_ERR_NO_MEMORY;
}

int maskAndCoverage(Extraction* e) {
    if (typeIn(e->o->sensor_type, {23, 29, 35})) {
        e->grid = GetPartialMap(e->resampled, e->W, e->H, e->Wg, e->Hg);
        if (e->grid == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
    }
    // The mask is needed even without a coverage mode, since the detection writes polarities into
    // it.
    e->mask = G3CAllocByteImage(e->W, e->H);
    if (e->mask == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    switch (e->o->coverage_mode) {
        case 1:
            return img_util::count_percentage(e->resampled, e->W, e->H, e->mask, &e->area);
        case 2:
            return img_util::count_percentage_bsd(e->resampled, e->W, e->H, e->mask, &e->area);
        default:  // no coverage: every pixel takes part
            return 0;
    }
}

// Follows the coverage stage, so coverage is measured on the levels as resampled, before
// normalisation changes them.
int normaliseGreyLevels(Extraction* e) {
    const g3_option* o = e->o;
    if (o->normalize_mode == 1) {
        img_util::max_min_normalize(e->resampled, e->W, e->H);
    } else if (o->normalize_mode == 2) {
        return img_util::moving_normalize(e->resampled, e->W, e->H, o->normalize_mean_window,
                                          o->normalize_var_window, o->normalize_var_offset);
    }
    return 0;
}

// The smoothing reports only allocation failures; the unsmoothed matrix then
// serves as it is.
void smooth(g3_matrix* m, const g3_option* o) {
    switch (o->smooth_mode) {
        case 1:
            gaussian_2D_convolution(m, m, o->smooth_sigma);
            break;
        case 2:
            gaussian_1D_convolution(m, m, o->smooth_sigma);
            break;
        case 3:
            matrix_quick_blur(m, m);
            break;
        default:
            break;
    }
}

int detect(Extraction* e) {
    e->work = alloc_extract(e->o);
    if (e->work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    e->work->width = e->W;
    e->work->height = e->H;
    // Ownership moves to the work, which frees the mask during detection; the local pointer is
    // cleared to prevent a second release.
    e->work->mask = e->mask;
    e->mask = nullptr;
    e->work->smoothed = convert_to(e->resampled, e->W, e->H);
    if (e->work->smoothed == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The network describes patches of the unsmoothed image, so it is lent to the work. Smoothing
    // touches only the matrix converted from it.
    if (e->o->ml_descriptor == 1) {
        e->work->resampled = e->resampled;
    }
    smooth(e->work->smoothed, e->o);
    e->features = feature_detection(e->work, e->o);
    // The loan ends before the image is freed, so that `free_extract` does not meet a dangling
    // pointer.
    e->work->resampled = nullptr;
    G3FreeImage(e->resampled);
    e->resampled = nullptr;
    if (e->features == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // An empty set is reported as an error of its own, distinct from lack of memory.
    return e->features->point_count > 0 ? 0 : G3_ERR_VIEW_COUNT;
}

// Points within the predicted border (plus the pattern radius) keep their place
// but lose their response.
void clearBorder(Extraction* e) {
    const g3_option* o = e->o;
    if (o->boundary_net == 0 || !typeIn(o->sensor_type, {23, 35, 36})) {
        return;
    }
    // The tens of `boundary_net` are columns and the units rows. A value of 32 with scale 1024 and
    // patch radius 7 gives margins of 10 and 9; smaller scales truncate, so 3 columns at scale 512
    // count as 1.
    const int columnMargin = (o->boundary_net / 10) * o->scale / 1024 + o->patch_radius;
    const int rowMargin = (o->boundary_net % 10) * o->scale / 1024 + o->patch_radius;
    g3_features* f = e->features;
    for (int i = 0; i < f->point_count; ++i) {
        g3_feature_point& p = f->points[i];
        if (p.y < rowMargin || p.y > e->H - rowMargin || p.x < columnMargin ||
            p.x > e->W - columnMargin) {
            p.response = 0;
        }
    }
}

int finish(Extraction* e) {
    g3_features* f = e->features;
    f->width = static_cast<uint16_t>(e->W);
    f->height = static_cast<uint16_t>(e->H);
    f->descriptor_type = static_cast<uint8_t>(e->o->descriptor_type);
    f->area = static_cast<uint8_t>(e->area);
    f->quality = static_cast<uint8_t>(e->quality);
    if (e->o->keep_image != 0) {
        f->image = static_cast<uint8_t*>(KSAlloc(static_cast<size_t>(e->W) * e->H));
        if (f->image == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
        // The kept image is the smoothed matrix at resampled size, not the input.
        reverse_to(e->work->smoothed, f->image);
    }
    // The feature set owns the grid from here on, so a failure further down frees it together with
    // the set.
    f->partial_map = e->grid;
    e->grid = nullptr;
    f->map_width = e->Wg;
    f->map_height = e->Hg;
    if (e->o->uniqueness_mode == 2 && create_uniqueness_map(f) != 0) {
        return G3_ERR_NO_MEMORY;
    }
    clearBorder(e);
    if (revokesBadBlocks(e->o)) {
        // Block classes refer to the raw image, so its size is passed along; the points themselves
        // are in resampled coordinates.
        revoke_bad_block_points(
            f, bad_blocks{e->blockMask, e->boxes, e->blocks.count, e->rawW, e->rawH}, e->o);
    }
    return 0;
}

// The stages in order; the first that fails ends the extraction with its code.
int run(Extraction* e) {
    using Stage = int (*)(Extraction*);
    // The order carries dependencies: rating precedes normalisation, `resample` drops the extended
    // image, and `finish` needs the work left by `detect`.
    const Stage stages[] = {classifyBlocks,      measureQuality, normaliseIntensity,
                            extendBorder,        resample,       maskAndCoverage,
                            normaliseGreyLevels, detect,         finish};
    for (Stage stage : stages) {
        const int rc = stage(e);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

}  // namespace

// `*out` is written only on success and then belongs to the caller; on an error it keeps its
// previous value.
int g3_extract(unsigned char** image, int width, int height, g3_features** out,
               const g3_option* option) {
    if (out == nullptr || option == nullptr || image == nullptr || width < 1 || height < 1) {
        return G3_ERR_ARGUMENT;
    }
    Extraction e{option, image, width, height, width, height};
    const int rc = run(&e);
    if (rc == 0) {
        *out = e.features;
        // Without this, `release` would free the set just handed out.
        e.features = nullptr;
    }
    release(&e);
    return rc;
}
