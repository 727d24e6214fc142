#ifndef ALGORITHM_NETS_DL_API_H
#define ALGORITHM_NETS_DL_API_H

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"

// Match predictors score an alignment of two feature sets on a grid of W x H
// cells from its maps: D pair distances (65535 where a cell has no pair), S the
// second distance map, A the probe's partial-area cells (0 or 1), B its
// uniqueness map. Their input planes, W x H values each:
//   distance    (256 d + 243) / 486 for d <= 486, 256 beyond, 0 without a pair;
//   validity    256, or -256 without a pair;
//   second map  (S + 16) >> 5;
//   map A       A x 256;
//   map B       B as it is.
// Five-plane predictors read all four maps, three-plane ones D and S. The result
// is the network's score, or the neutral 0 when the planes cannot be had or the
// network refuses the grid or the table.

// The planes from the algorithm's allocator (the caller frees them), five or
// three of them; null when W or H is below 1 or memory is out.
int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                        const uint8_t* B, int W, int H);
int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, int W, int H);

int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table);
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

// The network descriptor of a keypoint: a zero-filled workspace of
// kMLDescriptorWorkspaceBytes (null when memory is out), released with
// MLdescriptor_uninit.
constexpr size_t kMLDescriptorWorkspaceBytes = 21728;
void* MLdescriptor_init();
void MLdescriptor_uninit(void* workspace);

// The 128 descriptor bits of a P x P byte patch (P = 18), least significant bit
// first, OR-ed into the 16 bytes at `out`, which the caller has zeroed: the
// network reads the patch and its four-neighbour Laplacian (zero outside the
// patch). Returns 0, or the network's refusal with `out` untouched.
int MLdescriptor_36(const unsigned char* patch, int P, dl_weights table, unsigned char* out,
                    void* workspace);

#endif
