#ifndef ALGORITHM_NETS_IMLADAPTERS_H
#define ALGORITHM_NETS_IMLADAPTERS_H

#include <cstddef>

#include "algorithm/platform/g3_option.h"

// The network adapters that the option record binds by sensor type.
int IMLmatch_predict_DU528_50x10(void* const maps[4], int width, int height, const void* table);
int IMLmatch_predict_ET523_55x10(void* const maps[4], int width, int height, const void* table);
int IMLmatch_predict_ET525_17x17_dist486(void* const maps[4], int width, int height,
                                         const void* table);
int IMLmatch_predict_ET525_dist486(void* const maps[4], int width, int height, const void* table);
int IMLmatch_predict_VA616_45x8(void* const maps[4], int width, int height, const void* table);
int IMLmatch_predict_ZU617_42x9(void* const maps[4], int width, int height, const void* table);
// Bound to no sensor type.
int IMLmatch_predict_ET521_19x19(void* const maps[4], int width, int height, const void* table);
// Bytes of the weight table the predictor's network reads; 0 for no predictor.
size_t IMLmatch_predict_table_bytes(g3_match_predictor_fn predictor);

// Writes the 16-byte network descriptor of a patch_size x patch_size patch (18)
// into `out`, zeroed by the caller, with the workspace of MLdescriptor_init.
void IMLDescriptor_ZU617_18x18(const unsigned char* patch, int patch_size, const void* table,
                               unsigned char* out, void* workspace);

// The image generators with a generator table: dst (width x height) gets the
// network's image of src. 0, or the front end's refusal (also for a null table).
int IMLgenerate_WettoNormal(const unsigned char* src, unsigned char* dst, int width, int height,
                            const void* table);
int IMLgenerate_SuperResolution(const unsigned char* src, unsigned char* dst, int width, int height,
                                const void* table);

#endif
