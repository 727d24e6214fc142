#ifndef ALGORITHM_API_G3_DECISION_DATA_H
#define ALGORITHM_API_G3_DECISION_DATA_H

#include <cstdint>

// What the algorithm learns about its user between runs: the learning policy and
// the order in which loaded templates are tried, kept as one enciphered 64-byte
// record. The state is g_learning_policy and g_match_index_array.

enum : int { G3_DECISION_DATA_SIZE = 64 };

// Builds the record from the current state, enciphers it and copies its first
// `length` bytes (at most 64) to out; 0.
int g3_encrypt_decision_data(void* out, int length);
// Deciphers the first 64 of `length` bytes and loads them: 0, or -1010 when they
// do not hold a record (fewer than 64 bytes, or not the record's mark), and then
// the defaults are in force and the order stays as it was; -1007 while there is
// no option record.
int g3_decrypt_decision_data(const void* in, int length);

// The plain record of the current state.
void g3_push_decision_data(unsigned char record[G3_DECISION_DATA_SIZE]);
// Copies a plain record that carries the mark: 0, or -1 (nothing copied).
int g3_pop_decision_data(const unsigned char record[G3_DECISION_DATA_SIZE],
                         unsigned char copy[G3_DECISION_DATA_SIZE]);
// Loads a plain record: its policy raised to the option record's thresholds, and
// its order only when it rearranges the current one; 0, -1007 without an option
// record.
int g3_set_decision_data(const unsigned char copy[G3_DECISION_DATA_SIZE]);

// 1 when the five candidate slots are a rearrangement of the five current ones.
int check_match_idx_array(const int32_t candidate[5], const int32_t current[5]);

#endif
