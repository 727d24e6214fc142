#ifndef ALGORITHM_MATCH_G3_COMPRESS_H
#define ALGORITHM_MATCH_G3_COMPRESS_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// The stored forms of a feature set (a 'G' record) and of an enrol feature (an
// 'E' record: a head and one 'G' record per kept view). The descriptor length is
// not stored: writer and reader must use the same option record. Results are 0 or
// a byte count, or a negative code of g3_result.h.

enum : int {
    G3_FEATURE_HEAD_SIZE = 11,
    G3_POINT_HEAD_SIZE = 8,
    G3_ENROLL_HEAD_SIZE = 40,
    G3_MAX_STORED_POINTS = 4096,
    G3_MAX_STORED_VIEWS = 64,
    // Room an allocating writer leaves behind the record for the envelope.
    G3_RECORD_SLACK = 8,
};

// 'G' records.
// Length of the set's record; 0 for a null set, -1001 when it would not fit an int.
int estimate_feature_length(const g3_features* set, const g3_option* option);
// Writes the record into buffer and returns its length; -1001 for a set the
// format cannot hold, -1028 when capacity is too small, -1002 for a null argument.
int g3_compress_feature_to_buffer(const g3_features* set, unsigned char* buffer, int capacity,
                                  const g3_option* option);
// Stores the record's length in length and, with out not null, a new buffer of
// that length plus G3_RECORD_SLACK holding it (the caller frees it with KSFree).
int g3_compress_feature(const g3_features* set, unsigned char** out, int* length,
                        const g3_option* option);
// Reads the record at the start of the length bytes into a new set and returns
// the bytes read; -1001 for a record that is malformed or does not fit length.
int g3_decompress_feature(g3_features** out, const void* record, int length,
                          const g3_option* option);

// 'E' records.
// Sum of the record lengths of the views with at least min_points valid points,
// whose number goes to kept.
int estimate_enroll_feature_length(const g3_enroll_feature* ef, uint16_t* kept, int min_points,
                                   const g3_option* option);
int g3_compress_enroll_feature(const g3_enroll_feature* ef, unsigned char** out, int* length,
                               const g3_option* option);
// ef must have room for G3_MAX_STORED_VIEWS views.
int g3_decompress_enroll_feature(g3_enroll_feature* ef, const void* record, int length,
                                 const g3_option* option);

// Progress of an 'E' record written in pieces; all zero before the first call.
struct multiple_step_state {
    uint8_t view_index;
    int32_t view_open;
    int16_t point_index;
    int16_t written;  // bytes this call wrote at the start of the buffer
    int32_t total;    // bytes written by all calls so far
};

// Writes the next piece of the 'E' record into a buffer of at least 128 bytes:
// 1 when more is to come (call again with the buffer emptied), 0 when the record
// is complete. Pieces carry no image or map, and the views say so.
int g3_compress_enroll_feature_multiple_step(const g3_enroll_feature* ef, unsigned char* buffer,
                                             int buffer_length, multiple_step_state* state,
                                             const g3_option* option);

#endif
