#ifndef ALGORITHM_API_G3API_ENROLL_SWIPE_H
#define ALGORITHM_API_G3API_ENROLL_SWIPE_H

#include <cstdint>

#include "algorithm/api/g3api_enroll.h"

// Enrolment of a finger slid over a narrow sensor through enroll_ex: each image
// is placed against the previous one by the quick matcher, its movement painted
// on a position map, and a call without an image ends the pass.

// The position map: this header, then the plane and its backup, width x height
// bytes each. The map keeps the size it was made with.
struct g3_swipe_map {
    int32_t painted_position;
    int32_t painted_length;
    int32_t backup_position;
    int32_t backup_length;
    unsigned char* plane;
    unsigned char* backup_plane;
    int32_t width;
    int32_t height;
};

// The caller's cells of an enroll_ex call in a swipe mode.
struct g3_swipe_call {
    int* percentage;
    int map_width;
    int map_height;
    int* qm_dx;
    int* qm_dy;
    int* qm_score;
    int* swipe_direction;
};

// Every mode but the two touch modes.
bool g3_swipe_mode(int mode);

// One swipe step: an image, or a null image to end the pass.
int g3_enroll_swipe_step(g3_enroll_context* c, void* image, int width, int height,
                         const g3_swipe_call& call);

// With the context's duplicate flag, every fifth item (index 0, 5, ...) is matched
// against the loaded fingers as a verification does: 0, -1004 for a known finger,
// -1000 when matching or learning fails.
int duplicate_check(const g3_enroll_context* c, g3_features* features, int index);

// The map, made at the first step of a session (null when memory is short).
g3_swipe_map* g3_swipe_map_alloc(int width, int height);
// Paints the image's movement for the mode and returns the covered share in
// percent; `count_percentage` is the share of images taken.
int g3_swipe_paint(g3_enroll_context* c, int direction, int qm_dx, int qm_dy, int image_width,
                   int image_height, int count_percentage);
// The image length along the swipe: the width in direction 1, else the height.
int g3_swipe_image_length(int direction, int image_width, int image_height);
// End of a pass: back up the painted state, or restore it from the backup.
void g3_swipe_map_backup(g3_swipe_map* map);
void g3_swipe_map_restore(g3_swipe_map* map);

#endif
