#ifndef ALGORITHM_ID_ID_DETECT_H
#define ALGORITHM_ID_ID_DETECT_H

#include <array>
#include <cstdint>

#include "algorithm/image/img_util.h"

// Statistics and pixel functions of the image-detection library. A flat image is
// width x height grey bytes row after row; a wide plane one int32 per pixel in
// the same order. Sizes past kIdMaxPixels (idsys.h) or below 1 and null images
// change nothing and give the neutral result each function names.
namespace idsys {

// --- Thresholds and entropy -----------------------------------------------------
// The detectors' own Otsu threshold, profile entropy and bilinear resampler are
// the image utilities' ones, rule for rule; the names stay apart from other
// modules' by this namespace.
using img_util::get_entropy100;
using img_util::get_threshold_value_Otsu;
using img_util::resample_image;

// Otsu level of a 256-bin histogram in single precision: 1..254, the last of equal
// maxima, 0 when no level splits it.
int otsu_threshold(const int32_t* hist, int total);
// The integer Otsu split and its class means (either pointer may be null); with
// skipBright above 0 pixels from 240 up take no part.
unsigned char IPotsu_info_all(const unsigned char* img, int width, int height,
                              unsigned char* brightMean, unsigned char* darkMean, int skipBright);
unsigned char IPotsu_info(const unsigned char* img, int width, int height,
                          unsigned char* brightMean, unsigned char* darkMean);
unsigned char IPotsu_info_w(const unsigned char* img, int width, int height,
                            unsigned char* brightMean, unsigned char* darkMean);
// Bright mean minus dark mean of the split without bright pixels, modulo 256.
int IPotsu_gap_w(const unsigned char* img, int width, int height);

// --- Robust range and deviation -------------------------------------------------
// High minus low level of the image without its one-pixel border, one per cent
// of the pixels cut at each end; -1 below 3 x 3.
int image_data_range_roi(const unsigned char* img, int width, int height);
// Mean distance from the mid level of the pixels inside that range, the border
// two pixels wide; *mid (may be null) gets the mid level. -1 below 5 x 5, with
// *mid untouched.
int image_data_variant_mean(const unsigned char* img, int width, int height, int* mid);

// --- Block sums and brightening -------------------------------------------------
// Sum of rows lines of columns bytes, lines stride apart; 0 as soon as a byte
// below a floor above 0 shows. The average divides by rows x columns.
uint32_t IPcount_intensity(const unsigned char* first, int stride, int rows, int columns,
                           int floor);
uint32_t IPcount_average_intensity(const unsigned char* first, int stride, int rows, int columns,
                                   int floor);
// Pixels from 255 - lift up get lift added, clamped to 0..255.
void IPvrb2(unsigned char* img, int width, int height, int lift);
// The brightest width x height / divisor pixels or so become white; nothing for a
// divisor below 1.
void IPvrb_foot3(unsigned char* img, int width, int height, int divisor);

// --- Pixel range and contrast stretch -------------------------------------------
// Levels below which and above which no more than percent per cent of the pixels
// lie (255 and 0 when that share is negative); either pointer may be null.
void IPcount_max_min8(const unsigned char* img, int count, unsigned char* maxOut,
                      unsigned char* minOut, int percent);
void IPcast_to(int32_t* dst, const unsigned char* src, int count);
// low..high to 0..0xFFFF in steps of 0xFFFF / (high - low), clipped outside; left
// alone when high - low is below 1.
void IPnormalize_to(int32_t* plane, int count, int high, int low);
// A KSAlloc'ed plane (free with KSFree) of src stretched so; null when memory is
// out or count is below 1.
int32_t* IPconvert_to(const unsigned char* src, int count, int high, int low);
// 0..0xFFFF back to 0..255, rounded.
void IPreverse_to(unsigned char* dst, const int32_t* src, int count);
// src stretched between its percentile levels into dst (may be src); dst is left
// alone when memory is out.
void IPmax_min_normalize8(unsigned char* dst, const unsigned char* src, int width, int height,
                          int percent);

// --- Background subtraction and reconstruction ----------------------------------
// src minus its box mean (radius, passes times), stretched to 0..0xFFFF, as a
// KSAlloc'ed plane (free with KSFree); null when memory is out or the image
// unusable. Note the order: height before width.
int32_t* IPbackground_subtract(const unsigned char* src, int height, int width, int radius,
                               int passes);
// Full-range stretch, then background subtraction with radius 2, in place; data
// is left alone when memory is out.
void phase_1_process_c(unsigned char* data, int height, int width, int passes);

int check_line_byte(const unsigned char* data, int count);
// 2 when the first eight bytes span more than 10 levels, else 0.
int is_avail_block_byte(const unsigned char* data, int unused);
// Adds count bytes to hist; their mean (at most 255), or -1 when the first eight
// span 10 levels or less.
int fill_hist_table_byte(const unsigned char* data, int count, int32_t* hist);
// map[j] = the first level from the previous one up whose target reaches the
// histogram's running share of j scaled to total; levels found for no j keep
// their entry. Nothing happens for a count of 0.
void hist_match_int(const int32_t* hist, int total, int count, const int32_t* target, int32_t* map);
// The target running distribution (1,024 at level 255) and the seven-tap smoothing
// half kernel (offsets 3, 2, 1, then the centre).
extern const std::array<int32_t, 256> default_hist_cdf;
extern const std::array<int32_t, 4> gaussian_filter_r3;
// Symmetric separable smoothing, rows then columns, mirrored at the edges
// without repeating them; nothing happens unless 0 <= r < width and r < height.
void separable_filter_int(unsigned char* data, int height, int width, const int32_t* halfKernel,
                          int r);
// A KSAlloc'ed copy of src in the standard look (free with KSFree); null when
// memory is out.
unsigned char* IPreconstruct_image_int(const unsigned char* src, int width, int height, int passes);
// Area-weighted resampling to a KSAlloc'ed image (free with KSFree); null when
// memory is out or a size is outside 1..32,767.
unsigned char* IPresample(const unsigned char* data, int width, int height, int newWidth,
                          int newHeight);

}  // namespace idsys

#endif
