#ifndef ALGORITHM_PLATFORM_RORO_HASH_H
#define ALGORITHM_PLATFORM_RORO_HASH_H

// The start state of roro_hash, a fixed constant of the library.
extern const unsigned char HASH_TBL[16];

// XOR-folds the data into 16 bytes that start from HASH_TBL: the check value of
// enrol templates and the short fingerprint of buffers in trace lines.
void roro_hash(const void* data, int length, unsigned char out[16]);
// The sum of the 16 bytes of roro_hash, each unsigned (0 to 4080).
int hash_value(const void* data, int length);

#endif
