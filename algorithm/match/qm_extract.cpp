/*
 * Runs one extraction over the centred part of a byte image: allocates a matrix no larger than the
 * image, fills it by one of two smoothing preparations, hands it to the corner finder and frees
 * it. The full-image and partial entry points all end in the same internal routine and differ only
 * in the region passed on and in whether the point count or the busy percentage comes back. The
 * remaining functions allocate options and duplicate feature sets or raw images.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr size_t kSetHead = offsetof(qm_features, points);

int smaller(int a, int b) {
    return a < b ? a : b;
}

// Prepares the centred region and extracts from it; -1 when the matrix cannot be
// had or an argument is missing.
int extractRegion(unsigned char* image, int width, int height, int region_width, int region_height,
                  qm_features* set, const qm_option* option) {
    if (image == nullptr || set == nullptr || option == nullptr || width <= 0 || height <= 0 ||
        region_width <= 0 || region_height <= 0) {
        return -1;
    }
    g3_matrix16* matrix =
        matrix16_create(smaller(width, region_width), smaller(height, region_height));
    if (matrix == nullptr) {
        return -1;
    }
    // The preparation comes first because its contrast must be in the set before the corner finder
    // runs, which reads it to decide on and scale the busy share.
    const int contrast = option->smooth_kind == 1
                             ? qm_gaussian_normalize_image(image, width, height, matrix, option)
                             : qm_quick_blur(image, width, height, matrix, option);
    set->contrast = static_cast<uint8_t>(contrast);
    const int found = qm_extract_feature_point(matrix, set, option);
    matrix16_free(matrix);
    return found < 0 ? -1 : set->count;
}

}  // namespace

qm_option* qm_alloc_option() {
    // Fields not assigned below stay zero from the allocation, which means box blur, no write-back
    // and neither block nor orientation quality.
    qm_option* option = static_cast<qm_option*>(KSCAlloc(1, sizeof(qm_option)));
    if (option != nullptr) {
        option->response_threshold = 50;
        option->contrast_threshold = 16;
        option->ratio_gap = 7;
        option->max_distance = 22;
        option->score_target = 120;
    }
    return option;
}

void qm_free_option(qm_option* option) {
    KSFree(option);
}

int qm_extract(unsigned char* image, int width, int height, qm_features* set,
               const qm_option* option) {
    return qm_extract_partial(image, width, height, width, height, set, option);
}

int qm_extract_partial(unsigned char* image, int width, int height, int region_width,
                       int region_height, qm_features* set, const qm_option* option) {
    return extractRegion(image, width, height, region_width, region_height, set, option);
}

int qm_extract_perc(unsigned char* image, int width, int height, qm_features* set,
                    const qm_option* option) {
    return qm_extract_partial_perc(image, width, height, width, height, set, option);
}

int qm_extract_partial_perc(unsigned char* image, int width, int height, int region_width,
                            int region_height, qm_features* set, const qm_option* option) {
    const int found = extractRegion(image, width, height, region_width, region_height, set, option);
    // The percentage is 0 unless block_quality is on and the contrast is nonzero.
    return found < 0 ? -1 : set->busy_percent;
}

int qm_copy_features(qm_features* dst, const qm_features* src) {
    // Only the used part of the set is copied: three points take 8 + 3 * 22 = 74 bytes, and later
    // slots of dst keep what they held.
    const int count = src->count < 0 ? 0 : smaller(src->count, QM_MAX_POINTS);
    const int length = static_cast<int>(kSetHead + sizeof(qm_point) * count);
    std::memcpy(dst, src, static_cast<size_t>(length));
    return length;
}

qm_features* qm_clone_features(const qm_features* src) {
    qm_features* copy = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    if (copy != nullptr) {
        qm_copy_features(copy, src);
    }
    return copy;
}

unsigned char** clone_raw_image(const unsigned char* image, int width, int height) {
    unsigned char** copy = G3AllocByteImage(width, height);
    // One copy of width * height bytes relies on the rows lying back to back behind copy[0].
    if (copy != nullptr && width > 0 && height > 0) {
        std::memcpy(copy[0], image, static_cast<size_t>(width) * height);
    }
    return copy;
}
