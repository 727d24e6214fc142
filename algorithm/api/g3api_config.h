#ifndef ALGORITHM_API_G3API_CONFIG_H
#define ALGORITHM_API_G3API_CONFIG_H

#include <cstdint>

// Tuning of a running algorithm: configuration values by identifier, the other
// commands, the finger-on flag. These need the option record (an initialised
// algorithm) and do not look at the API state.

enum : int {
    G3_CONFIG_KEEP_IMAGE = 2000,
    G3_CONFIG_MAX_ENROLL = 2001,
    G3_CONFIG_THRESHOLD = 2002,
    G3_CONFIG_SPARE = 2003,
    G3_CONFIG_REDUNDANCY = 2004,
    G3_CONFIG_SECURITY_LEVEL = 2005,
};

enum : int {
    G3_COMMAND_VERSION = 901,
    G3_COMMAND_FIXED_PATTERN = 902,
    G3_COMMAND_VERIFY_QUEUE = 903,
    G3_VERSION_FIELD = 30,
    G3_VERSION_TEXT = 3 * G3_VERSION_FIELD,
};

extern uint8_t g_fixed_pattern_enable;  // verification revokes fixed-pattern points
extern uint8_t g_finger_on_state;       // read by the enrolment step

int g3api_set_accuracy_level();
// 0, or -1007 for a missing buffer and -1028 for an output shorter than the
// version text or an empty input.
int g3api_algorithm_do_other(int command, const unsigned char* input, int input_length,
                             unsigned char* output, int output_capacity);
// 0, -1889 for an unknown id or level, -1007 before initialisation.
int g3api_set_algo_config(int id, int value);
int g3api_get_algo_config(int id, int* value_out);
void g3api_set_finger_on(int flag);

#endif
