/*
 * Holds two fixed tables about sensor types: names read directly by type number, and image sizes
 * found by a search, since few types have them.
 */
#include "algorithm/api/g3api_sensors.h"

const char* const SENSOR_NAME[G3_SENSOR_TYPE_COUNT] = {
    "Unknow", "ET300",   "ET310",   "ET320",    "ET505",   "ET510", "ET511",    "RA516",
    "RA516M", "ET512",   "ET519",   "ET702old", "ET517",   "ET518", "ET538",    "SP",
    "ET725",  "ET600",   "ET601",   "RA520",    "ET727",   "ET523", "ET522",    "VA616",
    "ZA613",  "RA516M0", "RA520M0", "ZA613Q",   "ET525",   "DU528", "DU528_G6", "ZE713",
    "ET701",  "ET702",   "ET602",   "ZU617",    "ZU617_G6"};

namespace {

// The four sizes stand in the order sensor width, sensor height, stretched width, stretched
// height.
struct GeometryRow {
    int type;
    g3_sensor_geometry geometry;
};

const GeometryRow kGeometry[] = {
    {5, {103, 52, 176, 88}}, {7, {70, 57, 128, 104}},  {9, {137, 40, 240, 70}},
    {19, {57, 46, 107, 86}}, {21, {120, 28, 210, 49}}, {29, {120, 25, 218, 53}},
};

}  // namespace

// Type 5 gives 103 x 52, stretched to 176 x 88.
g3_sensor_geometry g3_sensor_geometry_of(int type) {
    for (const GeometryRow& row : kGeometry) {
        if (row.type == type) {
            return row.geometry;
        }
    }
    return {-1, -1, -1, -1};
}
