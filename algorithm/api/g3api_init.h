#ifndef ALGORITHM_API_G3API_INIT_H
#define ALGORITHM_API_G3API_INIT_H

#include <cstddef>

// Start and end of the algorithm for one sensor type; the decision data comes in
// at the start and goes back at the end.

enum : int {
    G3_TABLE_IMAGE_MATCH_PREDICTOR = 2101,
};

// Reads 64 bytes of decision data whatever the length says; a record that does
// not decipher leaves the option record's thresholds in force.
int g3api_algorithm_initialization_by_sensor(const void* decision_data, int decision_data_length,
                                             int sensor_type, int reserved);
// Frees the option record in any state and writes the first `length` bytes (at
// most 64) of the enciphered decision data.
void g3api_algorithm_uninitialization(void* decision_data, int decision_data_length);
// Fills the option record for the type: 0, -1007 without a record, -1023 when
// the type's template size limit is out of reach of a stored template.
int g3_algoAPI_set_sensor_type(int type);
// Hands over a weight table of `length` bytes that stays the caller's: 0, -1028
// for a null table, -1007 before initialisation, -1008 for a predictor table
// shorter than the sensor type's network reads.
int g3api_load_table(int table_id, const void* table, size_t length);
// The sensor sizes of a type into the geometry globals; -1 for an unknown type.
void g3_set_sensor_geometry(int type);

#endif
