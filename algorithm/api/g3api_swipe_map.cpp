/*
 * Tracks how much of a finger map the swiped images have painted and returns the cover as a
 * percentage. g3_swipe_paint picks one of two ways by the context's mode: a map split into blocks
 * filled one after another, or a square moved about from the centre values. Both advance
 * painted_position and painted_length in the map and let the area functions draw into its plane.
 * Both also use up the global finger-on flag, which marks the first image after a touch. The
 * backup and restore functions let a caller undo a painting step.
 */
#include <cstdlib>
#include <cstring>

#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_enroll_swipe.h"
#include "algorithm/match/g3_swipe.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr int kDirection1 = 1;
constexpr int kMaxBlocks = 5;
constexpr int kModeBlocks = 3;
constexpr int kModeCentred = 4;

size_t planeBytes(const g3_swipe_map* map) {
    return static_cast<size_t>(map->width) * static_cast<size_t>(map->height);
}

// Multiplying in 64 bits keeps covered * 100 from overflowing on a large map. The map must have a
// nonzero area, as it is the divisor.
int coveredPercent(const g3_swipe_map* map, int covered) {
    return static_cast<int>(static_cast<int64_t>(covered) * 100 /
                            static_cast<int64_t>(planeBytes(map)));
}

int clampTo(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

// A block count of 0 counts as one block, so nothing divides by it.
int blocksOf(const g3_enroll_context* c) {
    const int blocks = c->swipe_parameters[G3_SWIPE_BLOCKS];
    return blocks > 0 ? blocks : 1;
}

// The finger was just put down: a full block moves on to the next one, and the
// block's expected image count and percentage are set.
void startBlock(g3_enroll_context* c, g3_swipe_map* map, int along) {
    g3_swipe_state* s = c->swipe_state;
    const int blocks = blocksOf(c);
    // Both limits matter: the configured block count, and the five blocks that current_block may
    // index.
    const bool another = s->current_block + 1 < blocks && s->current_block + 1 < kMaxBlocks;
    if (map->painted_length >= map->height - along && another) {
        s->current_block += 1;
        // The backup moves along too, so a later restore does not bring back the position and
        // length of the block just left.
        map->painted_position = map->backup_position = s->block_starts[s->current_block];
        map->painted_length = map->backup_length = 0;
    } else {
        // A block that is not yet full starts again at its first position but keeps its painted
        // length, so earlier touches still count.
        map->painted_position = s->block_starts[s->current_block];
    }
    // These targets are cumulative. With a capacity of 16 and 3 blocks, the expected counts are 5
    // + 1 = 6, then 11, then 16, and the percentages are 33, 66 and 99.
    const int count = g_opt->enrol_capacity;
    s->expected_per_block =
        (count / blocks) * (s->current_block + 1) + (count % blocks != 0 ? 1 : 0);
    s->block_percentage = (100 / blocks) * (s->current_block + 1);
}

int paintBlocks(g3_enroll_context* c, g3_swipe_map* map, int direction, int qm_dx, int qm_dy,
                int along, int count_percentage) {
    g3_swipe_state* s = c->swipe_state;
    // Returning before the finger-on flag is cleared leaves the block start for the first image
    // after the draw size is settled.
    if (s->draw_size_pending != 0) {
        return 0;
    }
    if (g_finger_on_state != 0) {
        startBlock(c, map, along);
    }
    g_finger_on_state = 0;
    int covered = 0;
    if (map->painted_length == 0) {
        covered = g3_swipe_enroll_area_v1(map->plane, map->width, map->height, s->draw_size, along,
                                          &map->painted_position, &map->painted_length);
    }
    // The movement along the swipe is capped at one image length, so a wild offset cannot add more
    // than one image could cover.
    const int moved = std::abs(direction == kDirection1 ? qm_dx : qm_dy);
    map->painted_length += moved < along ? moved : along;
    // When the image count has reached the block's percentage but the length still falls short,
    // the fill variant paints instead of the usual one.
    if (map->painted_length < map->height - along && count_percentage >= s->block_percentage) {
        covered = g3_swipe_enroll_area_fill(map->plane, map->width, map->height, s->draw_size,
                                            along, &map->painted_position, &map->painted_length);
    } else {
        covered = g3_swipe_enroll_area_v1(map->plane, map->width, map->height, s->draw_size, along,
                                          &map->painted_position, &map->painted_length);
    }
    return coveredPercent(map, covered);
}

// The finger-on state is cleared here too, or every image would restart the map.
int paintCentred(g3_swipe_map* map, int qm_dx, int qm_dy) {
    // In this mode position and length serve as the x and y offsets of the square, and a new touch
    // puts both back to 0.
    if (g_finger_on_state != 0) {
        map->painted_position = map->painted_length = 0;
        map->backup_position = map->backup_length = 0;
    }
    g_finger_on_state = 0;
    const int third = map->width / 3;
    // One image moves the square by at most its own side. On a map 90 wide the side is 30, so an
    // offset of 45 counts as 30 and -50 as -30.
    map->painted_position += clampTo(qm_dx, -third, third);
    map->painted_length += clampTo(qm_dy, -third, third);
    const int covered = g3_swipe_enroll_area_v2(map->plane, map->width, map->height, third, third,
                                                &map->painted_position, &map->painted_length);
    return coveredPercent(map, covered);
}

}  // namespace

bool g3_swipe_mode(int mode) {
    // False for modes 0 and 2, true for other values, including the two painting modes 3 and 4.
    return (mode & ~2) != 0;
}

int g3_swipe_image_length(int direction, int image_width, int image_height) {
    return direction == kDirection1 ? image_width : image_height;
}

g3_swipe_map* g3_swipe_map_alloc(int width, int height) {
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    // One allocation holds the header, the plane and its backup in that order, so the planes live
    // and die with the map and must not be freed on their own.
    auto* map = static_cast<g3_swipe_map*>(KSCAlloc(1, sizeof(g3_swipe_map) + 2 * plane));
    if (map == nullptr) {
        return nullptr;
    }
    map->plane = reinterpret_cast<unsigned char*>(map + 1);
    map->backup_plane = map->plane + plane;
    map->width = width;
    map->height = height;
    return map;
}

int g3_swipe_paint(g3_enroll_context* c, int direction, int qm_dx, int qm_dy, int image_width,
                   int image_height, int count_percentage) {
    // In modes 3 and 4 the position map must already be allocated; it is used without a null test.
    // Other modes return 0 and leave the map alone.
    auto* map = static_cast<g3_swipe_map*>(c->swipe_state->position_map);
    if (c->mode == kModeBlocks) {
        const int along = g3_swipe_image_length(direction, image_width, image_height);
        return paintBlocks(c, map, direction, qm_dx, qm_dy, along, count_percentage);
    }
    return c->mode == kModeCentred ? paintCentred(map, qm_dx, qm_dy) : 0;
}

// Position, length and plane are saved as one set, since painting changes them together. The
// current block number is not part of it.
void g3_swipe_map_backup(g3_swipe_map* map) {
    map->backup_position = map->painted_position;
    map->backup_length = map->painted_length;
    std::memcpy(map->backup_plane, map->plane, planeBytes(map));
}

void g3_swipe_map_restore(g3_swipe_map* map) {
    map->painted_position = map->backup_position;
    map->painted_length = map->backup_length;
    std::memcpy(map->plane, map->backup_plane, planeBytes(map));
}
