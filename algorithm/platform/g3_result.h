#ifndef ALGORITHM_PLATFORM_G3_RESULT_H
#define ALGORITHM_PLATFORM_G3_RESULT_H

// Result codes of the algorithm: 0 success or match, small positive numbers
// progress or verdicts, negative numbers failures.
enum : int {
    G3_OK = 0,
    G3_ENROLL_MORE = 1,  // image accepted, more needed
    G3_ENROLL_COMPLETE = 2,
    G3_ADDED_REDUNDANT = 3,   // an image added to an enrolment adds nothing new
    G3_ENROLL_REDUNDANT = 4,  // redundant image counted
    G3_SWIPE_FOLDED = 5,      // kept images folded in, more needed
    G3_SWIPE_SKIPPED = 6,
    G3_SWIPE_REDUNDANT = 7,  // redundant by position
    G3_SAME_FINGER = 101,    // two enrol templates of one finger
    G3_NO_MATCH = 104,

    G3_TOO_FEW_POINTS = -1,   // fewer than 11 feature points
    G3_NOTHING_TO_TAKE = -3,  // no image left, a mode not served, a bad swipe set-up
    G3_SWIPE_NO_MEMORY = -4,
    G3_REDUNDANT_REJECTED = -8,
    G3_SWIPE_TOO_FAST = -9,

    G3_ERR_NO_MEMORY = -1000,        // an image, a null template to open, a matcher failure
    G3_ERR_VIEW_COUNT = -1001,       // enrol template views outside 1 to 64; extraction failure
    G3_ERR_FORMAT = -1001,           // a compressed record that cannot be written or read
    G3_ERR_ARGUMENT = -1002,         // sensor type not served; a null argument of the extractor
    G3_ERR_NOTHING_LEARNED = -1003,  // no view reached the learning threshold
    G3_ERR_ALREADY_ENROLLED = -1004,
    G3_ERR_NULL = -1007,           // a required pointer is null
    G3_ERR_LENGTH = -1008,         // a length out of range
    G3_ERR_BUFFER_MEMORY = -1009,  // a buffer or match list
    G3_ERR_MALFORMED = -1010,      // bad magic or malformed record
    G3_ERR_CACHE_RECORD = -1012,   // a cache or verify template record out of range
    G3_ERR_EXTRACT = -1019,
    G3_ERR_STATE = -1022,  // call not allowed in the current state
    G3_ERR_TEMPLATE_LIMIT = -1023,
    G3_ERR_TOO_MANY_TEMPLATES = -1024,
    G3_ERR_CHECK_VALUE = -1025,
    G3_ERR_DECOMPRESS = -1027,
    G3_ERR_OUTPUT = -1028,             // output too small, or a null table
    G3_ERR_SENSOR_NOT_SERVED = -1030,  // an operation trained for another sensor
    G3_ERR_PARAMETER = -1889,          // enrolment parameter not served, or value refused
};

#endif
