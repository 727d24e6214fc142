#ifndef ALGORITHM_FEATURES_G3_FEATURES_H
#define ALGORITHM_FEATURES_G3_FEATURES_H

#include <cstddef>
#include <cstdint>

#include "algorithm/platform/g3_option.h"

// One keypoint. The descriptor starts at byte 20, so copying a point's first 20
// bytes never carries descriptor bytes.
struct g3_feature_point {
    int32_t x;
    int32_t y;
    int32_t response;     // corner response, 0..8191
    uint8_t polarity;     // sign class of the corner, 0 or 1
    uint8_t match_count;  // matches met in learning and fusion
    int16_t angle;        // degrees 0..359; negative: revoked
    uint8_t uniqueness;   // 1..255, 0 while not computed
    uint8_t reserved[3];
    uint8_t descriptor[64];  // the first descriptor-length bytes are used
};

static_assert(offsetof(g3_feature_point, descriptor) == 20, "descriptor after the first 20 bytes");

// A feature set. The maps are byte images (a row-pointer table followed by the
// rows in one block) of map_width x map_height cells.
struct g3_features {
    int32_t point_count;  // points in use, revoked ones included until removed
    uint16_t width;       // size of the resampled image the points refer to
    uint16_t height;
    uint8_t descriptor_type;         // 0..3
    uint8_t area;                    // coverage in 1/128 of the image, 128 fully covered
    uint8_t quality;                 // 0 when not measured
    uint8_t* image;                  // width x height grey bytes, or null
    unsigned char** partial_map;     // cells 0 or 1, or null
    unsigned char** uniqueness_map;  // largest uniqueness per cell, or null
    int32_t map_width;               // (width - 16) / 4
    int32_t map_height;              // (height - 16) / 4
    int32_t capacity;                // point slots allocated
    g3_feature_point* points;        // in the same block, behind the head
};

// An enrolled template in memory: the views in the same block behind the head;
// the enrol feature owns every view.
struct g3_enroll_feature {
    int32_t view_count;
    uint8_t record_byte;
    g3_features** views;
};

// One probe set matched against one reference set. The arrays are the detail's
// own; the points they address belong to the two sets.
struct g3_match_detail {
    int32_t pair_count;
    int32_t* distances;  // bit 15 marks a pair for removal
    uint32_t score;
    int16_t rotation;
    int16_t offset_x;
    int16_t offset_y;
    g3_feature_point** ref_points;
    g3_feature_point** probe_points;
    int16_t reused_score;
    int16_t reused_pairs;
    uint32_t adjusted_score;
};

// One probe against every view of an enrol feature; both arrays share the block
// and the list owns what their entries point to.
struct g3_match_detail_list {
    int32_t view_count;
    int32_t pair_total;
    int32_t overlap_percent;
    g3_match_detail** details;
    g3_features** sets;
};

// Feature sets.
g3_features* g3_alloc_features(int n);
size_t g3_feature_size(const g3_features* set);
void g3_free_features(g3_features* set);
// Frees the set's image and maps and leaves it without them.
void g3_free_feature_images(g3_features* set);
// 0, -1007 for a null set, -1008 when dst has too few slots or an image or map of
// dst is smaller than the source's (then nothing is copied).
int g3_copy_features(g3_features* dst, const g3_features* src);
// 0, -1000 when memory is short, -1008 for a capacity below the points in use; on
// failure the old set stays.
int g3_realloc_features(g3_features** set, int n);
g3_features* g3_clone_features(const g3_features* set);
g3_features* g3_clone_features_plus(const g3_features* set);
unsigned char** g3_clone_image(unsigned char* const* image, int width, int height);
void g3_remove_revoked_feature(g3_features* set);
int valid_feature_count(const g3_features* set);
int get_valid_feature_list(g3_feature_point** out, g3_features* set);

// Enrol features.
g3_enroll_feature* g3_alloc_enroll_feature(int n);
g3_enroll_feature* g3_clone_enroll_feature(const g3_enroll_feature* ef);
void g3_free_enroll_feature(g3_enroll_feature* ef);

// Match details.
int g3_alloc_match_detail(g3_match_detail* detail, int n);
void g3_free_match_detail(g3_match_detail* detail);
g3_match_detail_list* g3_alloc_match_detail_list(int n);
void g3_free_match_detail_list(g3_match_detail_list* list);

// Record rules.
int g3_is_valid_enroll_size(int n);
int g3_is_valid_feature_size(int n);
int is_compatible_features(uint8_t flag);
// Bytes of descriptor a point of the set carries under the option record.
int g3_descriptor_length(const g3_option* option, int descriptor_type);

#endif
