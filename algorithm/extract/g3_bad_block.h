#ifndef ALGORITHM_EXTRACT_G3_BAD_BLOCK_H
#define ALGORITHM_EXTRACT_G3_BAD_BLOCK_H

// Bad blocks of a raw sensor image: the 16 x 16 blocks that the block
// classification rates class 0 (finger without trustworthy ridges). Keypoints
// found on them are revoked, either through a class map of the raw image or
// through boxes around the blocks in the coordinates of the keypoints.

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/g3_option.h"

// One classified block in resampled, border-extended coordinates, widened by the
// pattern radius; bounds inclusive.
struct bad_block_box {
    int32_t block_class;
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// A zero-filled width x height byte image in which the 16 x 16 pixels of each
// block of `info`, from its offset (clipped at the image), hold the block's
// class; later blocks overwrite earlier ones. Null when memory is out.
unsigned char** set_mlqty_map(const block_info* info, int width, int height);

// The revocation's input for the option's bad_block_mode: mode 1 sets *mask to
// set_mlqty_map(info, width, height), mode 2 sets *boxes to one box per block
// (info->count of them); an output stays null when memory is out. Other modes,
// and a width or height below 1, touch nothing. width and height are the raw
// image's.
void count_bad_block(const block_info* info, int width, int height, unsigned char*** mask,
                     bad_block_box** boxes, const g3_option* option);

// What count_bad_block made, with the raw image size the classification saw.
struct bad_blocks {
    unsigned char* const* mask;  // raw_width x raw_height classes, or null
    const bad_block_box* boxes;  // box_count boxes, or null
    int box_count;
    int raw_width;
    int raw_height;
};

// Revokes (angle -1) every point of the set on a class-0 block, by the mask in
// mode 1 (points that map back outside the raw image stay) or by the boxes in
// mode 2, then removes the revoked points from the set.
void revoke_bad_block_points(g3_features* set, const bad_blocks& blocks, const g3_option* option);

#endif
