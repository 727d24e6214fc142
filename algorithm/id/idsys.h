#ifndef ALGORITHM_ID_IDSYS_H
#define ALGORITHM_ID_IDSYS_H

#include <array>
#include <cstdint>

// Image utilities of the image-detection library. An ID image is a G3 image
// (g3_sys.h): a row table followed by its rows in one zero-filled block; the
// caller keeps width and height. Byte images hold pixels, int images signed
// 32-bit values. Filters work in place and read every neighbourhood from the
// values before the pass. Images of more than kIdMaxPixels pixels, sizes below 1
// and null images are left as they are; where working memory cannot be had the
// outputs stay unchanged too.
namespace idsys {

// Keeps every sum of a whole image's bytes inside 32 bits.
constexpr int kIdMaxPixels = 1 << 23;

// --- Results --------------------------------------------------------------------
enum : int {
    ID_ERR_NO_IMAGE = -1001,       // an intermediate image could not be had
    ID_ERR_NO_WORK_IMAGE = -1002,  // a work image or map could not be had
};

// --- Images ---------------------------------------------------------------------
// Null when memory is out, a size is negative or the block would pass 2^31 bytes.
void** IDAllocTypeImage(int width, int height, int size);
unsigned char** IDAllocByteImage(int width, int height);
int32_t** IDAllocIntImage(int width, int height);
void IDFreeImage(const void* img, int unusedHeight);
void IDFree2DImage(const void* block);
void IDCopyByteImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                     int height);
// Whole 16 x 16 blocks across and down.
void IDComputeBlockedImageSize(int width, int height, int* across, int* down);

// --- Square roots ---------------------------------------------------------------
// Entry k: the nearest root of its bucket's first argument (256 kept as 255).
extern const std::array<uint8_t, 256> IDSqrt8;     // 0..255, buckets of 1
extern const std::array<uint8_t, 48> IDSqrt10;     // 256..1,023, buckets of 16
extern const std::array<uint8_t, 96> IDSqrt12;     // 1,024..4,095, buckets of 32
extern const std::array<uint8_t, 192> IDSqrt14;    // 4,096..16,383, buckets of 64
extern const std::array<uint8_t, 384> IDSqrt16;    // 16,384..65,535, buckets of 128
extern const std::array<int32_t, 5> MUL_TBL_2E16;  // root of 2^k in Q16

// Nearest integer roots, table-driven, for 0..65,535, 0..2^20 - 1 and 0..2^24 - 1;
// a negative x gives 0 and a larger one its nearest root by a slower way.
int IDsqrt_2e8(int x);
int IDsqrt_2e10(int x);
int IDsqrt_2e12(int x);
// Truncated roots, bit by bit; isqrt_v2 gives 0 for a negative x.
uint32_t isqrt(uint32_t x);
int64_t isqrt_v2(int64_t x);

// --- Smoothing and local normalisation ------------------------------------------
// Clipped 3 x 3 mean (division by 9 approximated by shifts inside) and clipped
// (2r + 1)^2 box mean, in place.
void IDPuttyImage(int width, int height, unsigned char* const* img);
void IDSmoothImage(int width, int height, unsigned char* const* img, int radius);
// Overwrites mean with img stretched over the local range mean +- the window mean
// of |mean - img|.
void IDNormalizeImage(int width, int height, const unsigned char* const* img,
                      unsigned char* const* mean, int radius);
// The same; pixels whose range is not above minRange's low byte are flat: they
// take the mean stretched value of their grey bin, else the mean of all flat
// pixels. The range of every pixel goes to range.
void IDNormalizeImage2(int width, int height, const unsigned char* const* img,
                       unsigned char* const* mean, int radius, int minRange,
                       unsigned char* const* range);
// The standard local normalisation of a flat row-major buffer, in place.
void _Normalize_image(unsigned char* buffer, int width, int height);

// --- Orientation ----------------------------------------------------------------
// Ridge orientation in 120 steps of 1.5 degrees over a half turn, from the x axis
// toward the y axis (rows down): 0 horizontal, 30 upper left to lower right, 60
// vertical, 90 upper right to lower left.
constexpr int kIdOrientSteps = 120;
// Entry i: atan(i / 128) in units of pi / 960, rounded.
extern const std::array<uint8_t, 129> ATAN128X8_IDisfp;
// Orientation of the means of gx^2, gy^2 and gx gy.
int IDQuantizeOrient(int u, int v, int w);
// Squared coherence of the moment means a (gx^2), b (gy^2) and e (gx gy), already
// divided down: about 65,025 for parallel gradients, 0 for gradients spread evenly
// over every direction, and 0 when a + b is below minEnergy^2 or too small to scale.
int IDSquaredCoherence(int a, int b, int e, int minEnergy);

// Per 16 x 16 block over a 3 x 3-block window: orientation and coherence 0..255.
// across and down must not pass the image's whole blocks.
void IDComputeBlockedOrientImage(int width, int height, const unsigned char* const* img, int across,
                                 int down, unsigned char* const* orient,
                                 unsigned char* const* coherence, uint8_t minEnergy);
// Marks 255 in mask every block whose 3 x 3-block window holds no more than half
// coherent (above threshold) blocks; returns how many.
int IDComputeBlockedBadArea(int across, int down, unsigned char* const* mask,
                            const unsigned char* const* coherence, uint8_t threshold);
// Mean pixel sum of the whole blocks not marked 255; 0 when every block is.
int IDcount_avg_delta(const unsigned char* const* img, int width, int height,
                      const unsigned char* const* mask);

// Per pixel over a (2r + 1)^2 window: orientation byte and, when coherence is not
// null, the squared coherence (not clipped).
void IDComputeOrientImage(int width, int height, const unsigned char* const* img,
                          unsigned char* const* orient, int32_t* const* coherence, int radius,
                          uint8_t minEnergy);
// Sets bit 7 (kIdBadPixel) of the orientation of every pixel whose window holds no
// more than half coherent pixels; returns the mean coherence of the others (0 when
// none is left).
constexpr unsigned char kIdBadPixel = 0x80;
int IDComputeBadArea(int width, int height, unsigned char* const* orient,
                     const int32_t* const* coherence, int radius, int threshold);

// One line filter of 11 samples per orientation: the centre weight and n taps,
// each applied to the pixel pair (x + dx, y + dy) and (x - dx, y - dy).
struct IDLineFilter {
    int32_t centre;
    int32_t taps;
    int32_t dy[18];
    int32_t dx[18];
    int32_t weight[18];
};
constexpr int kIdFilterWeight = 112211;  // centre + twice the taps, 11 x 101^2
constexpr int kIdFilterReach = 6;        // largest tap offset
extern const IDLineFilter idFilter[kIdOrientSteps];
// Smooths along each pixel's orientation (bit 7 ignored); orientations above 119
// take the clipped 3 x 3 mean.
void IDOrientSmoothImage(int width, int height, unsigned char* const* img,
                         const unsigned char* const* orient);

// Largest sum of w circularly adjacent steps of a 120-step histogram (0 when none
// is above 0 or w < 1); *end (may be null) gets one past the best window's last
// step, 1..120, and is left alone when nothing is above 0.
int IDcount_dir(const int32_t* hist, int w, int* end);
int idcount_dir(const int32_t* hist, int w);

// --- Bad-point repair -----------------------------------------------------------
// Weights of the eight neighbours (upper left, upper, upper right, left, right,
// lower left, lower, lower right) per direction 0..7 in steps of 22.5 degrees.
extern const std::array<std::array<uint8_t, 8>, 8> IDBO_WGT;
// Orientation of the Prewitt gradients in the window around (x, y) of the pixels
// whose 3 x 3 neighbourhood is clean in map (any non-zero byte is bad); 255 when
// there is none. img and map are flat row-major buffers.
int IDComputeBadPointOrientImage(const unsigned char* img, const unsigned char* map, int x, int y,
                                 int width, int height, int window);
// Weighted mean of the usable neighbours of (x, y) along direction dir, or -1;
// imgRow and mapRow point at row y of flat row-major buffers.
int IDFixByDir(const unsigned char* imgRow, const unsigned char* mapRow, int width, int height,
               int x, int y, int dir);

// --- Dark regions, corners and ridge crossings ----------------------------------
// Label map bytes: 255 not yet visited, 254 visited and too bright, else a label.
constexpr unsigned char kIdUnvisited = 255;
constexpr unsigned char kIdTooBright = 254;
// Labels the dark (not above threshold) region at (x, y) in map with label, depth
// first below, above, left, right; *size counts the labelled pixels and no pixel
// past width x height / 4 visits its neighbours. 1 when (x, y) started a region, 0
// when too bright, -1 when visited already, past the cap, outside the image or
// when working memory is out.
int IDVisitMap(const unsigned char* const* img, int width, int height, unsigned char* const* map,
               int x, int y, int threshold, int label, int* size);
// Labels of the dark regions (1 + regions above 6 pixels, at most 254);
// *smallRegions and *largest (either may be null) get whether most regions hold
// fewer than 120 pixels and the largest region's size. ID_ERR_NO_WORK_IMAGE when
// the map cannot be had or the image is unusable.
int IDFindBlackGroupCount(const unsigned char* const* img, int width, int height, int* smallRegions,
                          int* largest);

// Over the n x n window from first with rows rowLength apart: pixels below 64 or
// from 192, and the truncated mean (0 for n below 1).
int IDCountCorner(const unsigned char* first, int rowLength, int n);
int IDCountCornerIntensity(const unsigned char* first, int rowLength, int n);
// How many of the four 16 x 16 corner windows (the last row and column left out)
// count more than threshold, or have a mean below it; 0 below 17 x 17.
int IDCheckImageCorner(const unsigned char* const* img, int width, int height, int threshold);
int IDCheckImageCornerByIntensity(const unsigned char* const* img, int width, int height,
                                  int threshold);
// Adds the 8 x 8 block at first to slot 0 (classValue up to 59) or 1 (from 121).
void IDsum_block(const unsigned char* first, int rowLength, int unused, int classValue,
                 int32_t* sums, int32_t* counts);
// Extremes of n samples step apart; their difference when the last strict
// minimum and maximum lie 2 to 5 samples apart, else 0.
int IDFindMinMaxInWindow(const unsigned char* first, int n, unsigned char* minOut,
                         unsigned char* maxOut, int step);
// 1 when at least n / 2 of the n lines around centre cross more than four ridges
// of contrast above threshold (8-pixel windows); lines outside the block give 0.
int IDCheckRowRidge(const unsigned char* pixels, int width, int height, int centre, int n,
                    int threshold);
int IDCheckColumnRidge(const unsigned char* pixels, int width, int height, int centre, int n,
                       int threshold);

// --- Patch statistics and coverage masks ----------------------------------------
// Variance of n bytes with a truncated mean; -1 for n 0 (or no bytes), 0 below.
int IDcount_stddev(const unsigned char* bytes, int n);
int IDcont_block_intensity(const unsigned char* bytes, int n);
// The n x n block at (x, y) of src into n x n bytes of dst.
void IDput_data_into_array(const unsigned char* src, int rowLength, int x, int y,
                           unsigned char* dst, int n);
// Covered share 0..128 from the 6 x 6 patch around every pixel; mask (may be
// null) gets 0 covered, 255 not. Mode 0 also counts patches darker than the
// scaled ridge level, 1 brighter ones, others only textured patches; with bright
// set a flat patch counts when not above 27 times the image mean. 0 and the mask
// untouched below 6 x 6.
int IDcount_percentage_bsd_opt2(const unsigned char* const* img, int width, int height,
                                unsigned char* const* mask, int mode, int scale, int bright);
int IDcount_percentage_bsd_opt(const unsigned char* const* img, int width, int height,
                               unsigned char* const* mask, int mode, int scale);
// Zero bytes of a flat mask.
int IDmask_area(const unsigned char* mask, int width, int height);
// s x 256 / ((b c - d) / 16), or -1 when that area is not above 0.
int IDnormalize_vdm_converage_score(int s, int b, int c, int d);
// Every byte times 4, low 8 bits.
void IDvdm_to_gray(unsigned char* bytes, int width, int height);
// Pixels of 255 with a 0 to the right or below, last row and column left out.
int IDcheck_edge_length(const unsigned char* mask, int width, int height);

// --- Minimum and maximum filters ------------------------------------------------
// dst and src distinct, of one size; the window is 2 (k / 2) + 1 wide, clipped.
// Row filters run down each column, column filters along each row; the square
// ones give ID_ERR_NO_IMAGE when their intermediate image cannot be had.
int IDMinimumRowImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k);
int IDMinimumColImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k);
int IDMinimumImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                   int height, int k);
int IDMaximumRowImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k);
int IDMaximumColImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height, int k);
int IDMaximumImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                   int height, int k);
// Flat src stretched to 0..255 into flat dst (a copy when it is uniform).
void IDMaxMinNorImage(unsigned char* dst, const unsigned char* src, int width, int height);

}  // namespace idsys

#endif
