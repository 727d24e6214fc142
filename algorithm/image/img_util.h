#ifndef ALGORITHM_IMAGE_IMG_UTIL_H
#define ALGORITHM_IMAGE_IMG_UTIL_H

#include <cstdint>

// Image utilities of the extractor: local statistics, resampling and grey-level
// stretches, coverage, dark and wet measures, thresholds and masks, median and
// edge filters. Images are G3 images (g3_sys.h); a "flat" buffer is width x height
// bytes row after row, for which the first row of a G3 image serves as well.
// Windows are clipped at the border and never padded. Results: 0 success, -1000
// memory exhausted, -1002 an empty image where a routine cannot do without pixels.
// The group lives in its own namespace: other modules carry routines of the same
// names (a centre crop, a resampler, an Otsu threshold).

// An inclusive rectangle: left column, right column, top row, bottom row.
struct image_roi {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

namespace img_util {

// --- Local mean and deviation ---------------------------------------------------
// Output images are the caller's, of the input's size and distinct from it. A
// negative radius counts as 0. Sums are 32-bit, exact below 8 million pixels.
int G3SmoothImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int radius);
int G3GetVarImage(unsigned char* const* dst, const unsigned char* const* src,
                  const unsigned char* const* mean, int width, int height, int radius, int floor);
void G3NormalizeImage(unsigned char* const* img, const unsigned char* const* mean,
                      const unsigned char* const* dev, int width, int height);
int moving_normalize(unsigned char* const* img, int width, int height, int meanRadius,
                     int devRadius, int devFloor);
int background_subtraction(unsigned char* const* img, int width, int height, int window);

// --- Resampling, stretches, crops and flips -------------------------------------
// Bilinear Q10 resampling to a new G3 byte image (free with G3FreeImage); null for
// a size below 1 or when memory is out. Shrinking by two or more clamps the first
// row and column to the source's first.
unsigned char** resample_image(const unsigned char* src, int width, int height, int newWidth,
                               int newHeight);
void G3MaxMinNorImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height);
void max_min_normalize(unsigned char* const* img, int width, int height);
int intensity_normalize(unsigned char* const* img, int width, int height, int window);
int block_avg(int width, int height, unsigned char* const* img, int level, int radius);
// 16-bit to byte stretches; a region without spread maps to 0.
void normalize(const int16_t* const* src, int width, int height, unsigned char* const* dst);
void normalize_roi(const int16_t* const* src, int unusedWidth, int unusedHeight,
                   unsigned char* const* dst, image_roi roi);
void image_subtract(const unsigned char* const* a, const unsigned char* const* b, int width,
                    int height, unsigned char* const* dst, image_roi roi);
// The crops take over img: crop_image always frees it (null when the crop does not
// fit or cannot be allocated); clip_image returns img itself when it cannot clip.
unsigned char** crop_image(unsigned char** img, int width, int height, int newWidth, int newHeight);
unsigned char** clip_image(unsigned char** img, int width, int height, int left, int top, int right,
                           int bottom);
void crop_central_image8_g3(unsigned char* buffer, int stride, int height, int newWidth,
                            int newHeight);
// Mode 1 mirrors left-right, 2 upside down, 3 both; dst may be src.
void FlipImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
               int mode);

// --- Finger coverage ------------------------------------------------------------
// Masks: 255 background, 0 finger; coverage in 1/128 of the image.
int variations(const unsigned char* const* img, int width, int height);
int count_percentage(const unsigned char* const* img, int width, int height,
                     unsigned char* const* mask, int* coverage);
int get_partial_mask(unsigned char* const* mask, const unsigned char* const* img, int width,
                     int height, int radius, int meanBar, int devBar);
// The bsd coverage and the VDM check need 6 x 6 windows: smaller images give -1002.
int count_percentage_bsd_opt2(const unsigned char* const* img, int width, int height,
                              unsigned char* const* mask, int mode, int gain, int bright,
                              int* coverage);
void count_percentage_bsd_opt(const unsigned char* const* img, int width, int height,
                              unsigned char* const* mask, int mode, int gain, int* coverage);
int count_percentage_bsd(const unsigned char* const* img, int width, int height,
                         unsigned char* const* mask, int* coverage);
// A KSAlloc'ed map of (width / 6) x (height / 6) block variances (free with KSFree),
// or null when memory is out or the image holds no 6 x 6 cell.
unsigned char* count_stddev_map(const unsigned char* img, int width, int height,
                                int* globalVariance, int* mapWidth, int* mapHeight);
void mark_square(unsigned char* mask, int width, int height, int left, int top, int side,
                 int value);
void draw_map_mask(unsigned char* mask, int width, int height, const unsigned char* map,
                   int mapWidth, int mapHeight);
int check_vdm_sbsd(const unsigned char* img, int width, int height, unsigned char* mask,
                   int* score);

// --- Otsu thresholds ------------------------------------------------------------
int get_threshold_value_Otsu(const unsigned char* run, int length);
int get_threshold_value_ROI_Otsu(const unsigned char* const* img, int unusedWidth, int unusedHeight,
                                 image_roi roi);
// Also the two class means at the threshold; bytes of 240 and above are left out
// when excludeBright is above 0.
unsigned char otsu_info_all(const unsigned char* buffer, int count, unsigned char* upperMean,
                            unsigned char* lowerMean, int excludeBright);

// --- Dark-area and wet-finger measures ------------------------------------------
// Empty images give -1002.
int count_dark_percentage_bias(unsigned char* const* mask, const unsigned char* const* img,
                               int width, int height, int radius, int darkBar, int devBar, int bias,
                               uint32_t* result);
int count_dark_percentage(unsigned char* const* mask, const unsigned char* const* img, int width,
                          int height, int radius, int darkBar, int devBar, unsigned char* result);

// log10(x) x 65536 rounded, entry 0 being 0.
extern const int32_t LOG_2e16[129];
int get_wet_percentage(const unsigned char* const* img, int width, int height, uint32_t* result);
// KSAlloc'ed arrays (free with KSFree), or null when memory is out.
int32_t* FindStrength(const unsigned char* img, int width, int height, int mode);
int32_t* get_non_zero_hist(const int32_t* counts, int* nonEmptyBins, int mode, int width,
                           int height);
int get_entropy100(const int32_t* hist, int nonEmptyBins, int mode, int width, int height);

struct wet_block_stat {
    int32_t lower_mean;
    int32_t upper_mean;
    int32_t block_mean;  // 255 when the block is unusable
    int32_t overlap;
};
int wet_finger_detector(const unsigned char* const* img, int width, int height, int* result);
void fill_block_data(const unsigned char* const* img, int width, int height, int left, int top,
                     wet_block_stat* block, int32_t* globalHist);
int fill_hist_table(const unsigned char* bytes, int count, int32_t* hist);
int is_avail_block(const unsigned char* bytes, int count);
int check_line(const unsigned char* bytes, int count);
void joint_histogram(const int32_t* src, int32_t* dst);
int find_hist_avg(const int32_t* hist, int first, int last);
void get_hist_mlr(const int32_t* hist, int32_t* upperMean, int32_t* lowerMean);
void count_correlation(wet_block_stat* block, int globalUpper, int globalLower);

// --- Thresholds, histograms and masks -------------------------------------------
int auto_gap(unsigned char* buffer, int count, int gap, int base, int excludeBright);
int auto_gap_by_otsu(unsigned char* buffer, int width, int height, int gap, int base);
// Histograms have 256 bins and are added to, never cleared.
void get_image_histo(const unsigned char* buffer, int width, int height, int32_t* hist);
void get_image_histo_roi(const unsigned char* buffer, int stride, int unusedHeight, int32_t* hist,
                         image_roi roi);
int get_threshold_value_histo(int roiWidth, int roiHeight, const int32_t* hist, int bins,
                              int percent);
void binarize_image_th(unsigned char* buffer, int width, int height, int threshold, int low,
                       int high);
void binarize_image_th_roi(unsigned char* buffer, int stride, int unusedHeight, int threshold,
                           int low, int high, image_roi roi);
void dilated_3x3(const unsigned char* src, unsigned char* dst, int width, int height,
                 int threshold);
void erode_3x3(const unsigned char* src, unsigned char* dst, int width, int height, int threshold);
// Labels regions of equal value 0, 1, ... and returns their number; 0 when memory
// is out.
int connected(const unsigned char* buffer, int32_t* labels, int width, int height,
              int eightNeighbours, int capacity);
void blob_img_filter(unsigned char* buffer, int width, int height, int minSize, int fill);

// --- Median and edge filters ----------------------------------------------------
int G3MedianImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int radius);
int QuickSelect(unsigned char* bytes, int count, int rank);
int PixelCmp(const void* a, const void* b);
int medium_filter(unsigned char* buffer, int width, int height);
// |gx| + |gy| into the inner pixels of a 16-bit image; the border is not written.
void sobel_edge_detection(const unsigned char* const* img, int width, int height,
                          int16_t* const* dst);
void scharr_edge_detection(const unsigned char* const* img, int width, int height,
                           int16_t* const* dst);
void scharr_edge_detection_1d(const unsigned char* buffer, int width, int height,
                              int16_t* const* dst);

}  // namespace img_util

#endif
