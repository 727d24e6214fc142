#ifndef ALGORITHM_ID_ID_PIXEL_FIX_H
#define ALGORITHM_ID_ID_PIXEL_FIX_H

#include <cstdint>

#include "algorithm/nets/dl_weights.h"

// Fixed sensor defects and the VDM coverage measures of the image-detection
// library. Images are width x height grey bytes, row after row.
namespace idsys {

// --- Bad pixels and column offsets ----------------------------------------------
// Map bytes: bit 0 marks a pixel still to repair; a repaired one becomes 2.
constexpr unsigned char kIdBadPointRepaired = 2;
// Repairs the marked pixels along the ridge direction of their clean
// surroundings, pixel by pixel (a repair helps the pixels after it), for up to
// passes passes: 0 when none is left, else the number left after the last pass;
// -1 for null images or a negative pass count.
int IPbadpointfix(unsigned char* img, int width, int height, unsigned char* map, int passes);
// Truncated mean of each column over rows rows, in width bytes from KSAlloc
// (free with KSFree); null when memory is out or a size is below 1.
unsigned char* count_mean_clumn(const unsigned char* img, int width, int rows);
// Each pixel minus its column mean, shifted so the smallest difference is 0, low
// eight bits kept; left alone when memory is out.
void IPremove_vertical_line_byte(unsigned char* img, int width, int rows);

// --- VDM coverage ---------------------------------------------------------------
// The 16 x 16 window at column x, row y as 256 int32 values from KSAlloc (free
// with KSFree); null when memory is out. The window must lie inside the image.
int32_t* sample_block(const unsigned char* img, int stride, int height, int x, int y);
// Per cent of a grid of 16 x 16 blocks, stepX and stepY apart, that the ZA613
// block classifier takes as finger, over every possible grid position (so a fully
// accepted image may score below 100); 0 below 16 x 16 or for steps below 1.
int IP613_check_vdm_coverage(const unsigned char* img, int width, int height, int stepX, int stepY);
// Covered per cent 0..100 of a 120 x 25 DU528 image by the whole-image network:
// 0, ID_ERR_TEST_FAILED for a bad argument or a table the network refuses,
// ID_ERR_NO_IMAGE when memory is out (coverage untouched on failure).
int IPml_vdm_DU528(const unsigned char* img, int width, int height, dl_weights table,
                   unsigned int* coverage);

}  // namespace idsys

#endif
