#ifndef ALGORITHM_API_G3API_SENSORS_H
#define ALGORITHM_API_G3API_SENSORS_H

#include <cstdint>

// Names of the sensor types, indexed by type.
constexpr int G3_SENSOR_TYPE_COUNT = 37;
extern const char* const SENSOR_NAME[G3_SENSOR_TYPE_COUNT];

struct g3_sensor_geometry {
    int32_t sensor_width;
    int32_t sensor_height;
    int32_t stretch_width;
    int32_t stretch_height;
};

// The image sizes of a sensor type; -1 in all four for a type without them.
g3_sensor_geometry g3_sensor_geometry_of(int type);

#endif
