#ifndef ALGORITHM_API_G3API_EXCHANGE_H
#define ALGORITHM_API_G3API_EXCHANGE_H

#include <cstdint>

// The records that carry verification data across the algorithm's boundary. The
// caller allocates each record and every buffer it points to, and frees them.

// Most templates a verification loads, the verify template room the module API
// gives, and the largest enrol template (with its envelope) a buffer must hold.
enum : int32_t {
    G3_MAX_LOADED_TEMPLATES = 5,
    G3_VERIFY_TEMPLATE_CAPACITY = 40960,
    G3_ENROLL_TEMPLATE_MAX = 0x46000,
    G3_ENROLL_TEMPLATE_BUFFER = 0x46005,
};

// Argument of verify_init.
struct _verify_init_ {
    unsigned char** templates;  // `count` enrol templates as get_enroll_template made them
    int32_t* template_sizes;    // their lengths in bytes
    int32_t count;              // at most G3_MAX_LOADED_TEMPLATES
};

// Argument of extract_feature.
struct _extract_info {
    unsigned char* image;            // in: grey image, a byte a pixel, row after row
    unsigned char* template_out;     // in: receives the verify template
    unsigned char* stack_image_out;  // in, may be null: receives the stacked image
    int32_t width;                   // in
    int32_t height;                  // in
    int32_t width_copy;              // in: the caller repeats the size here; not read
    int32_t height_copy;
    int32_t template_capacity;          // in: bytes at template_out and at stack_template_out
    int32_t template_length;            // out: 0 after a failure
    int32_t stack_continue;             // in: 0 starts a new stacked image, other adds to it
    int32_t stack_enable;               // in: 1 keeps the stacked image
    int32_t stack_template_enable;      // in: non-zero also writes the stacked image's template
    unsigned char* stack_template_out;  // in
    int32_t stack_template_length;      // out: 0 after a failure
};

// Argument of verify.
struct _verify_info_ {
    unsigned char* verify_template;       // in: from extract_feature
    unsigned char* updated_template_out;  // in: room for a whole enrol template
    int32_t verify_template_length;       // in
    int32_t updated_template_length;      // out
    int32_t score;                        // out: best score of the first pass
    int32_t matched_index;                // out: slot of the matched template, -1 for none
    int32_t template_updated;             // out: 1 when updated_template_out holds a learned one
    int32_t extract_status;               // in: the caller keeps the extraction result; not read
    int32_t finger_index;                 // in: -1 every loaded template, 0..4 only that slot
    int32_t second_pass;                  // in: > 0 tries the stacked image when nothing matched
    int32_t learning_allowed;             // in: 1 a matched template may learn; 2 learn later
    int32_t matched_in_second_pass;       // out: the match came from the best image
    int32_t second_pass_score;            // out: the best image's score
    int32_t queue_index;                  // out: verify-queue hit, -1 for none
};

#endif
