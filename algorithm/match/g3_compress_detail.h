#ifndef ALGORITHM_MATCH_G3_COMPRESS_DETAIL_H
#define ALGORITHM_MATCH_G3_COMPRESS_DETAIL_H

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Stored forms of the matcher's intermediate results: one match detail, whose
// point pairs become indices into its reference set R and probe set P, and a
// detail list with the probe sets it holds ('G' records, so writer and reader
// must use the same option record). Results are 0 or a byte count, or a negative
// code of g3_result.h. Readers take the length of their buffer and refuse counts
// or indices that do not fit.

enum : int {
    G3_DETAIL_HEAD_SIZE = 18,
    G3_DETAIL_PAIR_SIZE = 8,  // a distance and two point indices
    G3_MAX_STORED_PAIRS = 4096,
    G3_DETAIL_LIST_HEAD_SIZE = 12,
};

// Writes the detail into capacity bytes and returns its length; -1001 for more
// than 4096 pairs or a pair whose point is not in R or P, -1028 when the buffer
// is too small.
int g3_compress_match_detail_to_buffer(const g3_match_detail* detail, unsigned char* buffer,
                                       int capacity, const g3_features* R, const g3_features* P);
// Stores the length in length and, with out not null, a new buffer holding the
// record (the caller frees it with KSFree).
int g3_compress_match_detail(const g3_match_detail* detail, unsigned char** out, int* length,
                             const g3_features* R, const g3_features* P);
// Reads a record into a detail whose arrays hold room entries and returns the
// bytes read; the pairs point into R's and P's points.
int g3_decompress_match_detail(g3_match_detail* detail, const void* record, int length,
                               const g3_features* R, const g3_features* P, int room);

// Entry i pairs set i of the list with view i of E.
int g3_compress_match_detail_list_to_buffer(const g3_match_detail_list* list, unsigned char* buffer,
                                            int capacity, const g3_enroll_feature* E,
                                            const g3_option* option);
int g3_compress_match_detail_list(const g3_match_detail_list* list, unsigned char** out,
                                  int* length, const g3_enroll_feature* E, const g3_option* option);
// The list's view_count on entry is its room; its entries must be empty. On
// failure every entry read is freed and left null.
int g3_decompress_match_detail_list(g3_match_detail_list* list, const void* record, int length,
                                    const g3_enroll_feature* E, const g3_option* option);

#endif
