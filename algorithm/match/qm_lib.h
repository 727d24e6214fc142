#ifndef ALGORITHM_MATCH_QM_LIB_H
#define ALGORITHM_MATCH_QM_LIB_H

#include <cstddef>
#include <cstdint>

// The quick matcher: a light corner extractor on 16-bit images with 126-bit
// box-comparison descriptors, and a translation-only matcher that tells how far
// one swipe image lies from the previous one. It also rates an image (contrast,
// share of busy windows, steadiness of the ridge orientation).

enum : int {
    QM_MAX_POINTS = 100,
    QM_DESCRIPTOR_BYTES = 16,
};

struct qm_option {
    int32_t response_threshold;
    int32_t contrast_threshold;
    int32_t write_back;  // the prepared region goes back into the caller's image
    int32_t block_quality;
    int32_t smooth_kind;  // 0 box blur, 1 Gaussian
    int32_t ratio_gap;
    int32_t max_distance;
    int32_t score_target;
    int32_t hog_quality;
};

struct qm_point {
    int16_t x;
    int16_t y;
    uint8_t polarity;  // 1 where the second x-derivative is negative
    uint8_t descriptor[QM_DESCRIPTOR_BYTES];
    uint8_t spare;
};

struct qm_features {
    int32_t count;
    uint8_t busy_percent;
    uint8_t contrast;
    uint8_t orientation_quality;
    uint8_t spare;
    qm_point points[QM_MAX_POINTS];
};

static_assert(sizeof(qm_point) == 22, "a point is 22 bytes");
static_assert(sizeof(qm_features) == 8 + QM_MAX_POINTS * 22, "a set is one 2208-byte block");

struct qm_pair {
    uint8_t probe;
    uint8_t reference;
    uint8_t distance;
    uint8_t spare;
};

// dx and dy: reference position minus probe position.
struct qm_match_detail {
    int16_t count;
    int16_t dx;
    int16_t dy;
    qm_pair pairs[QM_MAX_POINTS];
};

struct g3_matrix16 {
    uint16_t width;
    uint16_t height;
    int16_t** rows;
};

g3_matrix16* matrix16_create(int width, int height);
void matrix16_free(g3_matrix16* m);
// Sobel with replicated edges, each result rounded as an eighth; gx and gy each
// written only when given.
void matrix16_sobel(const g3_matrix16* src, g3_matrix16* gx, g3_matrix16* gy);

qm_option* qm_alloc_option();
void qm_free_option(qm_option* option);

// Contrast: grey level under which the darkest sixteenth lies, to the one above
// which the brightest sixteenth lies, over a region of a byte image.
int hist_diff(const unsigned char* image, int stride, int width, int height, int part);
// Both prepare the matrix from the centred region of the byte image that has the
// matrix's size; a contrast at or below the threshold leaves the matrix zero.
int qm_quick_blur(unsigned char* image, int width, int height, g3_matrix16* matrix,
                  const qm_option* option);
int qm_gaussian_normalize_image(unsigned char* image, int width, int height, g3_matrix16* matrix,
                                const qm_option* option);

// The extractors return the point count (the busy percentage for the _perc
// forms), or -1 when a matrix cannot be had, an argument is missing or the
// region is empty.
int qm_extract(unsigned char* image, int width, int height, qm_features* set,
               const qm_option* option);
int qm_extract_partial(unsigned char* image, int width, int height, int region_width,
                       int region_height, qm_features* set, const qm_option* option);
int qm_extract_perc(unsigned char* image, int width, int height, qm_features* set,
                    const qm_option* option);
int qm_extract_partial_perc(unsigned char* image, int width, int height, int region_width,
                            int region_height, qm_features* set, const qm_option* option);
int qm_extract_feature_point(const g3_matrix16* matrix, qm_features* set, const qm_option* option);
int qm_extract_desc(const g3_matrix16* image, const g3_matrix16* gx, const g3_matrix16* gy,
                    qm_features* set);
int qty_by_hog(const g3_matrix16* gx, const g3_matrix16* gy, int width, int height);

// Score (0 when nothing matched) and the pairs of the best seed in detail. A null
// option takes the matcher's defaults.
int qm_match(qm_features* probe, qm_features* reference, qm_match_detail* detail,
             const qm_option* option);

void qm_shift_feature(qm_features* set, int dx, int dy);
// Index of the first reference point (in row order) near the position, or -1.
int qm_feat_is_near(const qm_features* reference, const qm_point* position);
void qm_copy_match_detail(qm_match_detail* dst, const qm_match_detail* src);
int qm_find_matched_feat(int index, const qm_match_detail* detail);
int qm_find_matched_featv(int index, const qm_match_detail* detail);
int qm_copy_features(qm_features* dst, const qm_features* src);
qm_features* qm_clone_features(const qm_features* src);
unsigned char** clone_raw_image(const unsigned char* image, int width, int height);

#endif
