/*
 * Fills an option record with the tuning values for one sensor type. g3api_set_opt writes a common
 * set of defaults, looks the type up in kSensors and lets applyEntry lay the type's base and then
 * its own values over them, so the last write to a field wins. The tables therefore hold only what
 * differs from the layer below, and changing a default, the family or a base type also changes the
 * types built on it. Three fields are copied at the end, once the layers have settled. Two listed
 * types get their values written and are refused all the same.
 */
#include "algorithm/api/g3_sensor_config.h"

#include <cstddef>

#include "algorithm/nets/IMLAdapters.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

// One field and its value, addressed by pointer to member. Only int32_t fields fit, which is why
// the adapter functions are carried separately in SensorEntry.
struct Setting {
    int32_t g3_option::*field;
    int32_t value;
};

// Leaves sensor_type alone, which g3api_set_opt has stored just before. A value changed here
// reaches the types whose layers do not set that field themselves.
void setDefaults(g3_option* o) {
    o->smooth_sigma = 16;
    o->corner_threshold = 1000;
    o->keep_image = 0;
    o->descriptor_type = 3;
    o->patch_radius = 9;
    o->scale = 1792;
    o->coverage_mode = 1;
    o->normalize_mode = 2;
    o->normalize_var_offset = 0;
    o->smooth_mode = 2;
    o->ml_descriptor = 0;
    o->gradient_operator = 1;
    o->intensity_normalize = 0;
    o->legacy_switch = 0;
    o->orientation_min_strength = 0;
    o->extra_orientation_ratio = 0;
    o->orientation_histogram = 648;
    o->boundary_net = 0;
    o->max_keypoints = 512;
    o->normalize_mean_window = 5;
    o->normalize_var_window = 8;
    o->keypoint_spacing = 7;
    o->border_margin = 11;
    o->legacy_switch_b = 1;
    o->free_input_image = 0;
    o->wet_detect_mode = 0;
    o->bad_block_mode = 0;
    o->match_ratio = 700;
    o->distance_scale = 1024;
    o->match_max_distance = 115;
    o->rotation_window = 7;
    o->offset_window = 8;
    o->match_threshold = 660;
    o->base_match_threshold = 660;
    o->min_match_points = 5;
    o->learn_near_distance = -1;
    o->learn_counter_gap = 24;
    o->secondary_pairs = 0;
    o->learn_overlap_limit = 100;
    o->option_160 = 990;
    o->algo_config_2003 = 0;
    o->policy_word5 = 0;
    o->rotation_candidates = 0;
    o->window_voting = 1;
    o->option_180 = 0;
    o->enough_pairs = 18;
    o->fixed_pattern_distance = 2;
    o->spot_percentile = 82;
    o->predictor_mode = 1;
    o->distance_base = 128;
    o->predict_upper = 1200;
    o->option_208 = 420;
    o->view_min_score = 0;
    o->option_216 = 0;
    o->option_220 = 0;
    o->relational_filter = 0;
    o->security_level_set = 0;
    o->uniqueness_mode = 0;
    o->uniqueness_gain = 16;
    o->uniqueness_floor = 28;
    o->wet_overlap_limit = 35;
    o->max_stored_views = 10;
    o->enrol_capacity = 20;
    o->redundant_offset = 5;
    o->group_bridge_low = 240;
    o->group_bridge_high = 0;
    o->group_bridge_count = 550;
    o->group_bridge_percent = 75;
    o->redundancy_mode = 1;
    o->redundant_coverage = 20;
    o->enrol_match_score = 240;
    o->learn_threshold = 735;
    o->template_size_limit = 170000;
    o->template_mode = 0;
    o->skip_enrol_tests = 0;
    o->reset_response = 0;
    o->pair_score_floor = 0;
    o->option_312 = 0;
    o->option_316 = 3000;
    // Placeholders like base_match_threshold above: g3api_set_opt overwrites all three once the
    // type's values are in.
    o->saved_scale = 1792;
    o->saved_boundary_net = 0;
    o->wet_to_normal = 0;
    o->option_332 = 0;
    // Clearing the pointers matters when a record is set up again for another type: applyEntry
    // writes an adapter only when the entry names one, so an old one would otherwise remain.
    // Nothing they pointed to is released here.
    o->descriptor_net_table = nullptr;
    o->predictor_table = nullptr;
    o->descriptor_adapter = nullptr;
    o->match_predictor = nullptr;
    o->predictor_state = nullptr;
}

using O = g3_option;

// The common base of the types with a match predictor.
const Setting kFamilyN[] = {{&O::smooth_sigma, 13},
                            {&O::corner_threshold, 800},
                            {&O::keep_image, 2},
                            {&O::scale, 1860},
                            {&O::orientation_min_strength, 400},
                            {&O::boundary_net, 3},
                            {&O::border_margin, 9},
                            {&O::match_ratio, 850},
                            {&O::match_max_distance, 116},
                            {&O::rotation_window, 8},
                            {&O::offset_window, 9},
                            {&O::match_threshold, 700},
                            {&O::learn_near_distance, 7},
                            {&O::secondary_pairs, 1},
                            {&O::option_160, 750},
                            {&O::rotation_candidates, 4},
                            {&O::predictor_mode, 3},
                            {&O::view_min_score, 520},
                            {&O::max_stored_views, 4},
                            {&O::group_bridge_low, 600},
                            {&O::redundant_coverage, 80},
                            {&O::learn_threshold, 700},
                            {&O::template_size_limit, 280000},
                            {&O::template_mode, 8},
                            {&O::option_312, 1},
                            {&O::option_316, 800}};

// Differs from the defaults in this one field, 85 instead of 100.
const Setting kType5[] = {{&O::learn_overlap_limit, 85}};
// Also the base of types 14 and 135, so a change here reaches them unless their own tables set the
// same field.
const Setting kType7[] = {{&O::corner_threshold, 1200}, {&O::match_ratio, 720},
                          {&O::match_threshold, 620},   {&O::learn_near_distance, 8},
                          {&O::learn_counter_gap, 28},  {&O::option_160, 930},
                          {&O::learn_threshold, 870}};
// Also the base of type 136, which replaces the last two values.
const Setting kType8[] = {{&O::intensity_normalize, 1}, {&O::match_ratio, 900},
                          {&O::min_match_points, 7},    {&O::learn_near_distance, 6},
                          {&O::learn_counter_gap, 36},  {&O::secondary_pairs, 1},
                          {&O::learn_threshold, 1100},  {&O::pair_score_floor, 32}};
// Also the base of type 137, which replaces the last two values.
const Setting kType9[] = {{&O::orientation_histogram, 604}, {&O::match_ratio, 720},
                          {&O::learn_near_distance, 7},     {&O::learn_counter_gap, 26},
                          {&O::learn_threshold, 965},       {&O::pair_score_floor, 12}};
// The new scale ends up in saved_scale too, since that copy is taken after the tables are applied.
const Setting kType11[] = {{&O::scale, 1024}};
// Equal to the default, yet not redundant: type 7 is applied first and raises the field to 870,
// and this brings it back to 735.
const Setting kType14[] = {{&O::learn_threshold, 735}};
// Holds the six values of type 20 plus keep_image and legacy_switch. The two tables are not
// linked, so a change to one does not reach the other.
const Setting kType16[] = {
    {&O::corner_threshold, 1205}, {&O::keep_image, 1},    {&O::scale, 1127},
    {&O::legacy_switch, 1},       {&O::match_ratio, 938}, {&O::match_max_distance, 127},
    {&O::rotation_window, 8},     {&O::offset_window, 7}};
const Setting kType17[] = {{&O::scale, 1280}};
// Shares its scale with type 17 but is not based on it.
const Setting kType18[] = {{&O::corner_threshold, 1255}, {&O::scale, 1280},
                           {&O::match_ratio, 872},       {&O::match_max_distance, 123},
                           {&O::rotation_window, 9},     {&O::offset_window, 6},
                           {&O::learn_near_distance, 7}, {&O::learn_counter_gap, 32}};
// Also the base of type 147. Type 34 repeats these fields in a table of its own, with 620 as
// learn_threshold and a boundary_net added.
const Setting kType19[] = {{&O::smooth_sigma, 15},       {&O::scale, 1920},
                           {&O::match_ratio, 720},       {&O::match_threshold, 620},
                           {&O::learn_near_distance, 7}, {&O::learn_counter_gap, 26},
                           {&O::option_160, 930},        {&O::learn_threshold, 670}};
const Setting kType20[] = {{&O::corner_threshold, 1205}, {&O::scale, 1127},
                           {&O::match_ratio, 938},       {&O::match_max_distance, 127},
                           {&O::rotation_window, 8},     {&O::offset_window, 7}};
// Laid over the family: match_threshold goes 660, 700, 900 and match_ratio 700, 850, 800. Type 24
// takes over the whole result.
const Setting kType21[] = {
    {&O::corner_threshold, 840},   {&O::extra_orientation_ratio, 1000}, {&O::match_ratio, 800},
    {&O::match_max_distance, 112}, {&O::match_threshold, 900},          {&O::learn_counter_gap, 6},
    {&O::predict_upper, 1100},     {&O::view_min_score, 620},           {&O::learn_threshold, 900}};
// Raises the family's boundary_net from 3 to 33; without this line the type would keep 3, as type
// 28 does.
const Setting kType22[] = {{&O::boundary_net, 33},     {&O::extra_orientation_ratio, 950},
                           {&O::learn_counter_gap, 6}, {&O::predict_upper, 950},
                           {&O::relational_filter, 1}, {&O::option_332, 45}};
// The uniqueness gain and floor are set together with the mode here; type 29 sets the same mode
// and keeps the default 16 and 28.
const Setting kType23[] = {{&O::normalize_var_offset, 18}, {&O::extra_orientation_ratio, 950},
                           {&O::learn_counter_gap, 9},     {&O::predict_upper, 1300},
                           {&O::relational_filter, 1},     {&O::uniqueness_mode, 2},
                           {&O::uniqueness_gain, 29},      {&O::uniqueness_floor, 14},
                           {&O::group_bridge_high, 10000}, {&O::option_332, 45}};
// Also the base of type 153, which replaces the last two values.
const Setting kType25[] = {
    {&O::intensity_normalize, 1},  {&O::match_ratio, 900},      {&O::match_max_distance, 116},
    {&O::offset_window, 7},        {&O::match_threshold, 580},  {&O::min_match_points, 7},
    {&O::learn_near_distance, 16}, {&O::learn_counter_gap, 34}, {&O::secondary_pairs, 1},
    {&O::option_160, 870},         {&O::learn_threshold, 700},  {&O::pair_score_floor, 8}};
// Also the base of type 154, which replaces the last two values.
const Setting kType26[] = {{&O::smooth_sigma, 15},
                           {&O::scale, 2048},
                           {&O::orientation_min_strength, 400},
                           {&O::extra_orientation_ratio, 800},
                           {&O::match_ratio, 650},
                           {&O::match_max_distance, 108},
                           {&O::rotation_window, 6},
                           {&O::offset_window, 12},
                           {&O::match_threshold, 550},
                           {&O::learn_near_distance, 6},
                           {&O::learn_counter_gap, 20},
                           {&O::option_160, 900},
                           {&O::learn_threshold, 600},
                           {&O::pair_score_floor, 12}};
// Some values equal the family's, such as corner_threshold 800 and option_160 750, but the type is
// not built on it. Fields missing here fall back to the defaults: rotation_window is 7, not the
// family's 8.
const Setting kType27[] = {{&O::corner_threshold, 800},
                           {&O::scale, 2048},
                           {&O::orientation_min_strength, 400},
                           {&O::match_max_distance, 117},
                           {&O::match_threshold, 500},
                           {&O::min_match_points, 7},
                           {&O::learn_near_distance, 6},
                           {&O::learn_counter_gap, 20},
                           {&O::secondary_pairs, 1},
                           {&O::learn_overlap_limit, 85},
                           {&O::option_160, 750},
                           {&O::algo_config_2003, 6},
                           {&O::learn_threshold, 550},
                           {&O::template_size_limit, 240000},
                           {&O::option_312, 1}};
// Equals type 22 except for predict_upper, 1350 against 950, and the boundary_net it leaves to the
// family.
const Setting kType28[] = {{&O::extra_orientation_ratio, 950},
                           {&O::learn_counter_gap, 6},
                           {&O::predict_upper, 1350},
                           {&O::relational_filter, 1},
                           {&O::option_332, 45}};
const Setting kType29[] = {
    {&O::corner_threshold, 840},   {&O::extra_orientation_ratio, 900}, {&O::match_ratio, 900},
    {&O::match_max_distance, 112}, {&O::match_threshold, 1000},        {&O::min_match_points, 6},
    {&O::learn_counter_gap, 6},    {&O::predict_upper, 1300},          {&O::view_min_score, 620},
    {&O::relational_filter, 1},    {&O::uniqueness_mode, 2},           {&O::learn_threshold, 1000},
    {&O::option_332, 50}};
// Has no base, so values it shares with the family, such as keep_image 2 and option_312 1, have to
// be spelled out. Its entry names no adapter either, and both function pointers stay null after
// setup.
const Setting kType30[] = {{&O::smooth_sigma, 11},
                           {&O::corner_threshold, 400},
                           {&O::keep_image, 2},
                           {&O::patch_radius, 8},
                           {&O::scale, 1654},
                           {&O::ml_descriptor, 1},
                           {&O::orientation_min_strength, 400},
                           {&O::extra_orientation_ratio, 1000},
                           {&O::boundary_net, 2},
                           {&O::match_ratio, 820},
                           {&O::match_max_distance, 45},
                           {&O::rotation_window, 9},
                           {&O::offset_window, 5},
                           {&O::match_threshold, 650},
                           {&O::min_match_points, 6},
                           {&O::learn_near_distance, 9},
                           {&O::learn_counter_gap, 12},
                           {&O::secondary_pairs, 1},
                           {&O::learn_overlap_limit, 85},
                           {&O::option_160, 750},
                           {&O::rotation_candidates, 4},
                           {&O::distance_base, 65},
                           {&O::max_stored_views, 14},
                           {&O::group_bridge_low, 420},
                           {&O::learn_threshold, 850},
                           {&O::template_size_limit, 280000},
                           {&O::option_312, 1}};
// Built straight on the defaults; max_keypoints doubles from 512 to 1024 and template_size_limit
// grows from 170000 to 1200000.
const Setting kType33[] = {{&O::corner_threshold, 1205},
                           {&O::keep_image, 1},
                           {&O::scale, 1127},
                           {&O::coverage_mode, 0},
                           {&O::legacy_switch, 1},
                           {&O::max_keypoints, 1024},
                           {&O::match_ratio, 1000},
                           {&O::match_max_distance, 123},
                           {&O::rotation_window, 8},
                           {&O::offset_window, 9},
                           {&O::match_threshold, 710},
                           {&O::min_match_points, 4},
                           {&O::secondary_pairs, 1},
                           {&O::option_160, 1090},
                           {&O::rotation_candidates, 2},
                           {&O::predictor_mode, 0},
                           {&O::group_bridge_low, 32767},
                           {&O::redundancy_mode, 3},
                           {&O::redundant_coverage, 8000},
                           {&O::enrol_match_score, 650},
                           {&O::learn_threshold, 800},
                           {&O::template_size_limit, 1200000}};
// Type 19's fields with boundary_net added, written out in full rather than based on 19, so the
// two have to be changed separately.
const Setting kType34[] = {
    {&O::smooth_sigma, 15},      {&O::scale, 1920},          {&O::boundary_net, 22},
    {&O::match_ratio, 720},      {&O::match_threshold, 620}, {&O::learn_near_distance, 7},
    {&O::learn_counter_gap, 26}, {&O::option_160, 930},      {&O::learn_threshold, 620}};
// Also the base of type 36. The 115 for match_max_distance repeats the default on purpose of
// order: the family has set 116 before this table is applied.
const Setting kType35[] = {{&O::scale, 1328},
                           {&O::normalize_var_offset, 18},
                           {&O::extra_orientation_ratio, 990},
                           {&O::boundary_net, 55},
                           {&O::match_max_distance, 115},
                           {&O::learn_counter_gap, 9},
                           {&O::predict_upper, 1300},
                           {&O::relational_filter, 1},
                           {&O::uniqueness_mode, 2},
                           {&O::uniqueness_gain, 29},
                           {&O::uniqueness_floor, 14},
                           {&O::enrol_capacity, 15},
                           {&O::group_bridge_high, 10000},
                           {&O::option_332, 45}};
// The deepest chain: defaults, family, type 35, then this. match_threshold goes 660, 700, 700, 600
// and scale 1792, 1860, 1328, 1328. predictor_mode has to be set back to 1 because the family made
// it 3.
const Setting kType36[] = {
    {&O::ml_descriptor, 1},     {&O::match_ratio, 920},      {&O::match_max_distance, 43},
    {&O::match_threshold, 600}, {&O::predictor_mode, 1},     {&O::distance_base, 85},
    {&O::view_min_score, 500},  {&O::group_bridge_low, 580}, {&O::learn_threshold, 600}};
// The variants of base + 128: learning from the match threshold, a pair floor.
const Setting kType135[] = {{&O::learn_threshold, 620}, {&O::pair_score_floor, 8}};
// Type 8 leaves match_threshold at the default 660, so learn_threshold drops from 1100 to 660. The
// pair floor rises from 32 to 40; in all six variants it ends 8 above the base's value.
const Setting kType136[] = {{&O::learn_threshold, 660}, {&O::pair_score_floor, 40}};
// Over type 9: learn_threshold drops from 965 to the default match threshold 660, the floor goes
// from 12 to 20.
const Setting kType137[] = {{&O::learn_threshold, 660}, {&O::pair_score_floor, 20}};
// Over type 19: learn_threshold drops from 670 to its match threshold 620, the floor goes from 0
// to 8.
const Setting kType147[] = {{&O::learn_threshold, 620}, {&O::pair_score_floor, 8}};
// Over type 25: learn_threshold drops from 700 to its match threshold 580, the floor goes from 8
// to 16.
const Setting kType153[] = {{&O::learn_threshold, 580}, {&O::pair_score_floor, 16}};
// Over type 26: learn_threshold drops from 600 to its match threshold 550, the floor goes from 12
// to 20. If a base's match_threshold changes, the variant's learn_threshold must be changed by
// hand to stay equal.
const Setting kType154[] = {{&O::learn_threshold, 550}, {&O::pair_score_floor, 20}};
// Two ids outside the table that still write before they are refused.
const Setting kType149[] = {{&O::learn_threshold, 660}, {&O::pair_score_floor, 8}};
// Like 149 it has no base: 157 is 29 + 128, but type 29's values are not applied, only the
// defaults and this field.
const Setting kType157[] = {{&O::option_180, 10}};

// Both markers share the value range of real types, so neither 0 nor 0xFFFFFFFF can be used as the
// id of a base type.
constexpr uint32_t kNoBase = 0;
constexpr uint32_t kFamilyNBase = 0xFFFFFFFF;

// One row of the lookup. known false means the values are written and the type is still refused. A
// null predictor or descriptor means that whatever the base has set stays in force.
struct SensorEntry {
    uint32_t type;
    bool known;
    uint32_t base;  // a type whose values come first, the family, or none
    const Setting* settings;
    size_t count;
    g3_match_predictor_fn predictor;
    g3_descriptor_adapter_fn descriptor;
};

// Takes the settings by array reference, so the count comes from the table itself and cannot drift
// from it when rows are added.
template <size_t N>
constexpr SensorEntry entry(uint32_t type, uint32_t base, const Setting (&settings)[N],
                            g3_match_predictor_fn predictor = nullptr,
                            g3_descriptor_adapter_fn descriptor = nullptr, bool known = true) {
    // Positional, in the field order of SensorEntry: known comes second there although it is the
    // last parameter here. Reordering the struct means reordering this line and the one in bare.
    return {type, known, base, settings, N, predictor, descriptor};
}

// For a type without values of its own: 24 becomes type 21 including its predictor, while 31 and
// 32 get the plain defaults. In each case only sensor_type tells them apart.
constexpr SensorEntry bare(uint32_t type, uint32_t base) {
    return {type, true, base, nullptr, 0, nullptr, nullptr};
}

// A base must have a row here, since applyEntry uses the lookup result without a null test, and
// bases must not form a loop, since it recurses. Row order is free as long as the ids are unique.
const SensorEntry kSensors[] = {
    entry(5, kNoBase, kType5),
    entry(7, kNoBase, kType7),
    entry(8, kNoBase, kType8),
    entry(9, kNoBase, kType9),
    entry(11, kNoBase, kType11),
    entry(14, 7, kType14),
    entry(16, kNoBase, kType16),
    entry(17, kNoBase, kType17),
    entry(18, kNoBase, kType18),
    entry(19, kNoBase, kType19),
    entry(20, kNoBase, kType20),
    entry(21, kFamilyNBase, kType21, IMLmatch_predict_ET523_55x10),
    entry(22, kFamilyNBase, kType22, IMLmatch_predict_ET525_17x17_dist486),
    entry(23, kFamilyNBase, kType23, IMLmatch_predict_VA616_45x8),
    bare(24, 21),
    entry(25, kNoBase, kType25),
    entry(26, kNoBase, kType26),
    entry(27, kNoBase, kType27),
    entry(28, kFamilyNBase, kType28, IMLmatch_predict_ET525_dist486),
    entry(29, kFamilyNBase, kType29, IMLmatch_predict_DU528_50x10),
    entry(30, kNoBase, kType30),
    bare(31, kNoBase),
    bare(32, kNoBase),
    entry(33, kNoBase, kType33),
    entry(34, kNoBase, kType34),
    entry(35, kFamilyNBase, kType35, IMLmatch_predict_ZU617_42x9),
    entry(36, 35, kType36, nullptr, IMLDescriptor_ZU617_18x18),
    entry(135, 7, kType135),
    entry(136, 8, kType136),
    entry(137, 9, kType137),
    entry(147, 19, kType147),
    entry(153, 25, kType153),
    entry(154, 26, kType154),
    entry(149, kNoBase, kType149, nullptr, nullptr, false),
    entry(157, kNoBase, kType157, nullptr, nullptr, false),
};

// Linear search in which the first match wins, so a second row with the same id would have no
// effect. The pointer refers to the static table and must not be freed.
const SensorEntry* findSensor(uint32_t type) {
    for (const SensorEntry& e : kSensors) {
        if (e.type == type) {
            return &e;
        }
    }
    return nullptr;
}

// Later pairs overwrite earlier ones for the same field. A bare entry passes null with count 0,
// and the loop then does not touch the pointer.
void applySettings(g3_option* o, const Setting* settings, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        o->*settings[i].field = settings[i].value;
    }
}

// A type's base first, then its own values; adapters follow the base unless the
// type names its own.
void applyEntry(g3_option* o, const SensorEntry& e) {
    // The family is a plain settings table without a row in kSensors, so it is handled apart from
    // real bases and brings no adapter with it.
    if (e.base == kFamilyNBase) {
        applySettings(o, kFamilyN, sizeof(kFamilyN) / sizeof(kFamilyN[0]));
    } else if (e.base != kNoBase) {
        // Recursion applies the base's own base first: for type 36 it enters type 35, which lays
        // down the family before its own values.
        applyEntry(o, *findSensor(e.base));
    }
    // Has to follow the base, or the base would overwrite the type's own values.
    applySettings(o, e.settings, e.count);
    // Written only when named, so type 36 keeps type 35's predictor while adding a descriptor
    // adapter of its own.
    if (e.predictor != nullptr) {
        o->match_predictor = e.predictor;
    }
    if (e.descriptor != nullptr) {
        o->descriptor_adapter = e.descriptor;
    }
}

}  // namespace

// Returns a record that already holds the defaults, or null when the allocation fails. Type 0 has
// no row in kSensors, so the error code from g3api_set_opt is expected here and ignored. Release
// the record with g3_free_option.
g3_option* g3_alloc_option() {
    g3_option* record = static_cast<g3_option*>(KSAlloc(sizeof(g3_option)));
    if (record != nullptr) {
        g3api_set_opt(0, record);
    }
    return record;
}

// Releases the record alone; the tables and the state its pointers refer to are not freed with it.
void g3_free_option(g3_option* record) {
    KSFree(record);
}

// Rewrites the record from the defaults up, so changes made to these fields since an earlier call
// are lost. An unlisted type returns G3_ERR_ARGUMENT but still leaves the defaults and its
// sensor_type in the record.
int g3api_set_opt(uint32_t type, g3_option* record) {
    if (record == nullptr) {
        return G3_ERR_NULL;
    }
    record->sensor_type = static_cast<int32_t>(type);
    setDefaults(record);
    const SensorEntry* e = findSensor(type);
    if (e != nullptr) {
        applyEntry(record, *e);
    }
    // Copied last, because the tables may have changed the originals: for type 36 the three copies
    // become 600, 1328 and 55, where the defaults had 660, 1792 and 0.
    record->base_match_threshold = record->match_threshold;
    record->saved_scale = record->scale;
    record->saved_boundary_net = record->boundary_net;
    // Types 149 and 157 are found but not known, so they return the same error as an unlisted
    // type, with their values already written.
    return e != nullptr && e->known ? 0 : G3_ERR_ARGUMENT;
}
