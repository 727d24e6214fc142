#ifndef ALGORITHM_API_G3_SENSOR_CONFIG_H
#define ALGORITHM_API_G3_SENSOR_CONFIG_H

#include <cstdint>

#include "algorithm/platform/g3_option.h"

// A new option record holding the defaults, or null when memory is short.
g3_option* g3_alloc_option();
void g3_free_option(g3_option* record);

// Fills the record for a sensor type: the defaults, then the type's own values.
// 0 for a known type, -1002 for any other (the record then holds the defaults),
// -1007 for a null record.
int g3api_set_opt(uint32_t type, g3_option* record);

#endif
