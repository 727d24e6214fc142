#ifndef ALGORITHM_MATCH_G3_COMPRESS_ENVIRONMENT_H
#define ALGORITHM_MATCH_G3_COMPRESS_ENVIRONMENT_H

#include "algorithm/match/g3_enroll.h"
#include "algorithm/platform/g3_option.h"

// The stored form of a whole enrolment environment (an 'R' record): its head,
// then its lists, matrices, kept images and sets, the swipe steps' quick-match
// block, the template under construction and the cross tests' transforms. The
// 'G' and 'E' records inside need the writer's option record to be read.

enum : int {
    G3_ENVIRONMENT_HEAD_SIZE = 42,
    G3_ENVIRONMENT_DETAIL_SIZE = 56,
    // Lists longer than this would not fit the record's 16-bit lengths.
    G3_ENVIRONMENT_MAX_CAPACITY = 255,
};

// Stores the record's exact length in length and, with out not null, a new
// buffer holding it (freed by the caller with KSFree): 0, -1002 for a null
// argument, -1001 for an environment the record cannot hold, -1000.
int g3_compress_enroll_environment(const g3_enroll_environment* env, unsigned char** out,
                                   int* length, const g3_option* option);
// Rebuilds an empty environment (from g3_enroll_init2) from the length bytes of
// the record: 0, -1002, -1001 for a record that is malformed or does not fit
// length, -1000. On failure the environment is left empty. Restored transforms
// keep no point pairs.
int g3_decompress_enroll_environment(g3_enroll_environment* env, const void* record, int length,
                                     const g3_option* option);

#endif
