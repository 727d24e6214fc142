#ifndef ALGORITHM_PLATFORM_G3_OPTION_H
#define ALGORITHM_PLATFORM_G3_OPTION_H

#include <cstdint>

// Network adapters the option record binds per sensor type. A match predictor
// takes the four grid maps {distances, second map, partial map, uniqueness map},
// the grid size and its weight table and returns the network's score; a
// descriptor adapter writes a point's 16-byte descriptor from a sampled patch.
using g3_match_predictor_fn = int (*)(void* const maps[4], int width, int height,
                                      const void* table);
using g3_descriptor_adapter_fn = void (*)(const unsigned char* patch, int patch_size,
                                          const void* table, unsigned char* out, void* workspace);

// Every tunable number of the algorithm: 84 signed 32-bit fields, then five
// pointer fields, in this order.
struct g3_option {
    int32_t sensor_type;
    int32_t smooth_sigma;
    int32_t corner_threshold;
    int32_t keep_image;
    int32_t descriptor_type;
    int32_t patch_radius;
    int32_t scale;
    int32_t coverage_mode;
    int32_t normalize_mode;
    int32_t normalize_var_offset;
    int32_t smooth_mode;
    int32_t ml_descriptor;
    int32_t gradient_operator;
    int32_t intensity_normalize;
    int32_t legacy_switch;
    int32_t orientation_min_strength;
    int32_t extra_orientation_ratio;
    int32_t orientation_histogram;
    int32_t boundary_net;
    int32_t max_keypoints;
    int32_t normalize_mean_window;
    int32_t normalize_var_window;
    int32_t keypoint_spacing;
    int32_t border_margin;
    int32_t legacy_switch_b;
    int32_t free_input_image;
    int32_t wet_detect_mode;
    int32_t bad_block_mode;
    int32_t match_ratio;
    int32_t distance_scale;
    int32_t match_max_distance;
    int32_t rotation_window;
    int32_t offset_window;
    int32_t match_threshold;
    int32_t base_match_threshold;
    int32_t min_match_points;
    int32_t learn_near_distance;
    int32_t learn_counter_gap;
    int32_t secondary_pairs;
    int32_t learn_overlap_limit;
    int32_t option_160;
    int32_t algo_config_2003;
    int32_t policy_word5;
    int32_t rotation_candidates;
    int32_t window_voting;
    int32_t option_180;
    int32_t enough_pairs;
    int32_t fixed_pattern_distance;
    int32_t spot_percentile;
    int32_t predictor_mode;
    int32_t distance_base;
    int32_t predict_upper;
    int32_t option_208;
    int32_t view_min_score;
    int32_t option_216;
    int32_t option_220;
    int32_t relational_filter;
    int32_t security_level_set;
    int32_t uniqueness_mode;
    int32_t uniqueness_gain;
    int32_t uniqueness_floor;
    int32_t wet_overlap_limit;
    int32_t max_stored_views;
    int32_t enrol_capacity;
    int32_t redundant_offset;
    int32_t group_bridge_low;
    int32_t group_bridge_high;
    int32_t group_bridge_count;
    int32_t group_bridge_percent;
    int32_t redundancy_mode;
    int32_t redundant_coverage;
    int32_t enrol_match_score;
    int32_t learn_threshold;
    int32_t template_size_limit;
    int32_t template_mode;
    int32_t skip_enrol_tests;
    int32_t reset_response;
    int32_t pair_score_floor;
    int32_t option_312;
    int32_t option_316;
    int32_t saved_scale;
    int32_t saved_boundary_net;
    int32_t wet_to_normal;
    int32_t option_332;
    const void* descriptor_net_table;
    const void* predictor_table;
    g3_descriptor_adapter_fn descriptor_adapter;
    g3_match_predictor_fn match_predictor;
    void* predictor_state;
};

static_assert(sizeof(g3_option) == 84 * 4 + 5 * 8, "84 words and five 8-byte fields");

#endif
