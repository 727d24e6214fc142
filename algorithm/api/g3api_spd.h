#ifndef ALGORITHM_API_G3API_SPD_H
#define ALGORITHM_API_G3API_SPD_H

#include "algorithm/match/spd_mask.h"

// The library's one spot mask; null while it is off. While it is on, every
// verification revokes the probe's points on the mask.
extern spd_mask_info* g_spd_info;

// 0 (also when a mask is already on), -1009 without memory for the state, 2
// without memory for its buffers, -1007 before initialisation, -1002 for a
// capture size too small to hold one 11 x 11 block after processing.
int g3api_init_spd(int width, int height);
void g3api_uninit_spd();
// The mask after folding in one capture of the size given at g3api_init_spd: the
// state's own bytes, valid until the next change or g3api_uninit_spd; null on
// failure, for another size, or while the mask is off.
unsigned char* g3api_get_spd_mask(const unsigned char* image, int width, int height,
                                  int* mask_width, int* mask_height);
// 0; -1007 for a null mask, -1022 while the mask is off, -1008 when width x height
// is not a positive size within the mask.
int g3api_set_spd_mask(const unsigned char* mask, int width, int height);

#endif
