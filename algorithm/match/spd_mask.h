#ifndef ALGORITHM_MATCH_SPD_MASK_H
#define ALGORITHM_MATCH_SPD_MASK_H

#include <cstddef>
#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Places of the sensor that show the same edges in every capture (dirt, scratches,
// a pattern on the surface). A running average of the recent captures and a
// counter per pixel that rises while the capture and the average share a stable
// edge there; keypoints on a counted pixel are revoked before matching.

enum : int {
    SPD_OK = 0,
    SPD_NOT_READY = 1,  // no initialised state, or nothing to compare with
    SPD_NO_MEMORY = 2,
    SPD_NO_STATE = 3,    // a missing state or record
    SPD_BAD_RECORD = 4,  // a record that does not fit the state
    SPD_MAX_COUNTER = 5,
    SPD_RECORD_HEAD = 6,
};

struct spd_mask_info {
    unsigned char* average;    // width x height, null before the first capture
    unsigned char* new_frame;  // the processed capture, null between captures
    const unsigned char* raw;  // the caller's capture until spd_mask_begin
    int32_t raw_width;         // the capture size the state was made for
    int32_t raw_height;
    int32_t width;  // processed frame size
    int32_t height;
    int32_t frame_count;  // captures in the average, 0..5
    int32_t border_columns;
    int32_t border_rows;
    unsigned char* counters;  // mask_width x mask_height, 0..5 each
    int32_t mask_width;
    int32_t mask_height;
    unsigned char** mask_image;  // 255 where the counter is not 0
    int32_t initialised;
};

struct spd_mask_geometry {
    int32_t mask_width;
    int32_t mask_height;
    int32_t border_columns;
    int32_t border_rows;
    int32_t frame_width;
    int32_t frame_height;
};

// The sizes for raw captures of width x height under the option's scale and
// boundary-extension code.
spd_mask_geometry spd_mask_geometry_of(int width, int height, const g3_option* option);

// 0, or 2 without memory (nothing kept). Sizes the state for width x height
// captures; an initialised state is sized afresh.
int spd_mask_info_init(spd_mask_info* state, int width, int height, const g3_option* option);
void spd_mask_info_uninit(spd_mask_info* state);
// The raw capture in state->raw becomes the processed frame: 0, 1 or 2.
int spd_mask_begin(spd_mask_info* state, const g3_option* option);
int spd_mask_finder(spd_mask_info* state, const g3_option* option);
// 1 without an average, 0 without a new frame, else 0 or 2. A blended image, when
// asked for, is the caller's (KSFree).
int spd_mask_finder_v1(spd_mask_info* state, const g3_option* option, unsigned char** blended);
void spd_mask_end(spd_mask_info* state);
// Percent of the 11 x 11 blocks that are flat and bright; 0 for an image without a
// whole block.
int calc_block_data_range(const unsigned char* image, int width, int height);
// 1 for a capture with a finger; 0 for an empty one, whose counters decay.
int process_empty(const unsigned char* image, int width, int height, spd_mask_info* state);
// Revokes the points on the mask; points outside it are left. Percent of the
// points revoked, 0 for a set without points.
int g3_revoke_features_by_spd_mask(const unsigned char* const* mask, int mask_width,
                                   int mask_height, g3_features* features);

// The stored form: version, frame count, the average's size, the average and the
// counters two to a byte. A null record only reports the length. 0, 2, or 3 for a
// state without an average.
int pack_spd_mask_info(const spd_mask_info* state, unsigned char** record, int* length);
// 0 (also for a record of version 0, which holds nothing), 2, 3 for a missing
// state or record, 4 for a record that does not fit the state (nothing changes).
int unpack_spd_mask_info(const unsigned char* record, size_t length, spd_mask_info* state);

#endif
