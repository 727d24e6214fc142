#ifndef ALGORITHM_API_G3_TEMPLATE_H
#define ALGORITHM_API_G3_TEMPLATE_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Templates leave the algorithm only inside an envelope: 'D', the 24-bit
// big-endian length n of what follows, then 'E' and the compressed record,
// enciphered over the whole 16-byte blocks of those n bytes (a shorter tail
// stays plain). Enrol and verify templates have keys of their own.

enum : int {
    G3_ENVELOPE_EXTRA = 5,  // envelope bytes around a record: head and mark
    G3_ENVELOPE_LENGTH_MAX = 0xFFFFFF,
};

// Wraps the length bytes at buffer in place; the buffer must hold length + 5.
int g3api_encrypt_feature(void* buffer, int* length, int use_enrol_key);
// Opens in place: the record moves to the front and length becomes its own.
int g3api_decrypt_feature(void* buffer, int* length, int use_enrol_key);

// A new buffer (the caller frees it with KSFree) holding the enrol template with
// its check value and easy-mode counter.
int g3_pack_enroll_template(const g3_enroll_feature* enrolled, unsigned char** out_buffer,
                            int* out_length, uint8_t easy_counter, const g3_option* option);
// The same into the caller's buffer of `capacity` bytes: -1028 (nothing
// written, length 0) when the template does not fit.
int g3_write_enroll_template(const g3_enroll_feature* enrolled, unsigned char* buffer, int capacity,
                             int* out_length, uint8_t easy_counter, const g3_option* option);
// A new enrol feature of 64 view slots; after a failure that follows its
// allocation it is still handed out, for the caller to free.
int g3_unpack_enroll_template(g3_enroll_feature** out, const unsigned char* stored, int length,
                              uint8_t* easy_counter_out, const g3_option* option);
int g3_unpack_verify_template(g3_features** out, const unsigned char* stored, int length,
                              const g3_option* option);

// The counter of an enrol record ('E' format) of `length` bytes.
int set_easy_mode_counter(unsigned char* record, int length, uint8_t value);
int get_easy_mode_counter(const unsigned char* record, int length, uint8_t* value_out);

#endif
