#ifndef ALGORITHM_NETS_DL_API_H
#define ALGORITHM_NETS_DL_API_H

// Front ends of the networks: byte images and grid maps in, planes through a
// network, pixels, bits or a score out. A front end reports no error of its own
// beyond what is said at each; sizes are the caller's to get right.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"

// --- Boundary extension -----------------------------------------------------------

// Workspace values each front end needs for a width x height image extended by
// `rows` and `columns` at each side: the plane of the longest strip and the
// network's own work area behind it.
size_t MLgenerate_edge_7to3_workspace(int width, int height, int columns);
size_t MLgenerate_edge_11to5_workspace(int width, int height, int columns);
size_t MLgenerate_edge_workspace(int width, int height, int rows, int columns);

// Copies the width x height source into `destination` ((width + 2 columns) x
// (height + 2 rows) bytes, zeroed) at column `columns`, row `rows`, predicts three
// rows below and above from the seven rows nearest each edge and, with columns 3,
// three columns left and right of the row-extended image; then sets the new size.
// rows must be 3 and columns 0 or 3, the image at least 7 x 7 (7 rows when no
// columns are added). 0; G3_ERR_ARGUMENT for other sizes (nothing written), or the
// network's error (the destination then incomplete).
int MLgenerate_edge_7to3(const unsigned char* source, unsigned char* destination, int* width,
                         int* height, int rows, int columns, dl_weights weights,
                         int32_t* workspace);

// The same with five rows (and columns 0 or 5) predicted from the eleven nearest
// each edge; the image at least 11 rows high (and 11 wide with columns).
int MLgenerate_edge_11to5(const unsigned char* source, unsigned char* destination, int* width,
                          int* height, int rows, int columns, dl_weights weights,
                          int32_t* workspace);

// The same one row at a time from the five rows nearest each edge, each run
// reading the rows predicted before it: rows and columns 0 to 4 each, the image
// at least 5 rows high when rows are added and 5 wide when columns are.
int MLgenerate_edge(const unsigned char* source, unsigned char* destination, int* width,
                    int* height, int rows, int columns, dl_weights weights, int32_t* workspace);

// A border-extension code (tens: columns, units: rows at each side; 5 at either
// side takes the 11-to-5 front end, else 3 the 7-to-3 one, else the one-row one,
// each with its built-in table): the workspace values it needs for a width x
// height image, 0 when no front end serves the code for that size.
size_t MLgenerate_edge_code_workspace(int width, int height, int code);

// Extends the image by `code` as above into `destination` (sized for the code,
// zeroed). 0; G3_ERR_ARGUMENT when the code is not served (nothing written),
// G3_ERR_LENGTH when `values` is below what the code needs (nothing written), or
// the network's error.
int MLgenerate_edge_code(const unsigned char* source, unsigned char* destination, int* width,
                         int* height, int code, int32_t* workspace, size_t values);

// --- Network descriptor -----------------------------------------------------------

// A zeroed workspace of the patch descriptor network, or null; uninit takes null.
constexpr size_t kMLDescriptorWorkspaceBytes = 21728;
void* MLdescriptor_init();
void MLdescriptor_uninit(void* workspace);

// The 128 descriptor bits of a P x P byte patch (P = 18), least significant bit
// first, OR-ed into the 16 bytes at `out`, which the caller has zeroed: the
// network reads the patch and its four-neighbour Laplacian (zero outside the
// patch). Returns 0, or the network's refusal with `out` untouched.
int MLdescriptor_36(const unsigned char* patch, int P, dl_weights table, unsigned char* out,
                    void* workspace);

// --- Image-match predictors -------------------------------------------------------

// Input planes of the predictors from the W x H grid maps: D pair distances
// (65535 where a cell has no pair), S the second map, A the probe's partial-area
// cells (0 or 1), B its uniqueness map. Planes, one after the other: distance
// (0..256 for 0..486, 256 beyond, 0 without a pair), validity (256, or -256
// without a pair), (S + 16) >> 5, A x 256 and B. A new block of 5 (or, without A
// and B, 3) x W x H values from KSAlloc (free with KSFree), or null.
int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                        const uint8_t* B, int W, int H);
int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, int W, int H);

// Scores an alignment on the DU528 grid (50 x 10): the network's score, or the
// neutral 0 when the planes cannot be had or the network refuses the grid or the
// table.
int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table);

// The other predictors' front ends: the same planes (five from D, S, A and B, or
// three from D and S) through their networks, with the same neutral 0.
int MLmatch_predict_VA616_45x8_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                   const uint8_t* B, int W, int H, dl_weights table);
int MLmatch_predict_ZU617_42x9(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                               const uint8_t* B, int W, int H, dl_weights table);
int MLmatch_predict_ET523_48x11_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                    const uint8_t* B, int W, int H, dl_weights table);
int MLmatch_predict_ET523_55x10(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table);
int MLmatch_predict_ET525_dist486(const uint16_t* D, const uint16_t* S, int W, int H,
                                  dl_weights table);
int MLmatch_predict_ET525_17x17_dist486(const uint16_t* D, const uint16_t* S, int W, int H,
                                        dl_weights table);
int MLmatch_predict_ET521_19x19(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table);
int MLmatch_predict_DU528_50x10(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table);
int MLmatch_predict_ET522_18p(const uint16_t* D, const uint16_t* S, int W, int H, dl_weights table);
int MLmatch_predict_ET522_14p(const uint16_t* D, const uint16_t* S, int W, int H, dl_weights table);

// --- Block classification ---------------------------------------------------------

// What a block classification leaves: the share of blocks kept, their number,
// each block's class (4: left out) and the offset (row x width + column) of its
// upper-left pixel.
struct block_info {
    uint8_t percentage;
    uint8_t count;
    uint8_t classes[256];
    uint16_t offsets[256];
};
constexpr int kMaxBlocks = 256;
// The most blocks that a record's count, a byte, can hold.
constexpr int kMostCountedBlocks = 255;

// nx x ny square blocks of `size` pixels spread evenly over a width x height
// image: overlapping from edge to edge when they do not fit side by side, else
// with equal gaps around them.
struct block_grid {
    const unsigned char* pixels;
    int width;
    int height;
    int nx;
    int ny;
    int size;
};

// Copies every block as size x size grey levels, blocks one after the other, and
// their offsets when `offsets` is given; returns the number of blocks. A block at
// least as large as both sides takes the whole image as one block (no offset);
// a side shorter than a block otherwise gives no block.
int ml_vgg_sample_blocks(const block_grid* grid, int32_t* samples, uint16_t* offsets);
// The offsets of the same placement (none written when `offsets` is null); the
// number of blocks.
int ml_blocks_info(const block_grid* grid, uint16_t* offsets);
int32_t count_block_sum(const int32_t* values, int count);

// Quality score 0..100 of an image from its 16 x 16 blocks, three classes each
// (nx x ny blocks, at most 255: the record counts them in a byte); `info` may be
// null. 0 when there is no block, memory is out or the network refuses its table
// (info then untouched).
int MLfinger_detect_three_type_16(const unsigned char* pixels, int width, int height, int nx,
                                  int ny, dl_weights table, block_info* info);
// The same with the four-class network on overlapping blocks.
int MLfinger_detect_three_type_616_16(const unsigned char* pixels, int width, int height, int nx,
                                      int ny, dl_weights table, block_info* info);
// Four-class percentages of one bordered 16 x 16 block.
int MLqty_predict_VA616_16(const int32_t* block, int width, int height, int32_t* work,
                           dl_weights table, int32_t percentages[4]);
int MLqty_predict_DU528_16(const int32_t* block, int width, int height, int32_t* work,
                           dl_weights table, int32_t percentages[4]);

// Finger blocks of 32 x 32 pixels: each scores 0, 1 or 4 (class 0, 1, 2), the sum
// capped at 256. The circle variant takes only the blocks whose centre lies
// within `radius` of the image centre. 0 when memory is out or the network
// refuses its table.
int MLfinger_detect_three_type(const unsigned char* pixels, int width, int height, int nx, int ny,
                               dl_weights table, block_info* info);
int MLfinger_detect_three_type_circle(const unsigned char* pixels, int width, int height, int nx,
                                      int ny, int radius, dl_weights table, block_info* info);
int ml_vgg_sample_blocks_circle(const unsigned char* pixels, int width, int height, int nx, int ny,
                                int radius, int32_t* samples, uint16_t* offsets);
// Class 0..2 of the first 16 x 16 samples of a block, or the network's error.
int ml_vgg_is_finger_block_three_type(const int32_t* samples, dl_weights table);
// 1 when the block is a finger block (second output below the first + bias), 0
// when not, or the network's error.
int MLvgg_is_finger_block(const int32_t* samples, int32_t bias, dl_weights table);

// Further classifiers under their front-end names; each returns what its network
// returns.
int MLvgg_inference_predict_VDM_DU528(const int32_t* plane, int width, int height,
                                      dl_weights weights, int32_t* output);
int ML_rn_is_finger_block(int32_t* block, int32_t bias, dl_weights weights, int* finger);
int ML_detect_water(const int32_t* planes, int width, int height, dl_weights weights,
                    int32_t percentages[2], int* waterClass);
int ML_detect_water_617(const int32_t* planes, int width, int height, dl_weights weights,
                        int32_t percentages[2], int* waterClass);

#endif
