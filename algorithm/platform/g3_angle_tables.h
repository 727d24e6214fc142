#ifndef ALGORITHM_PLATFORM_G3_ANGLE_TABLES_H
#define ALGORITHM_PLATFORM_G3_ANGLE_TABLES_H

#include <cstdint>

// Whole-degree trigonometry of the algorithm, all in integers.

// round(65536 x cos d) and round(65536 x sin d) for d = 0..359.
extern const int32_t COS_2E16[360];
extern const int32_t SIN_2E16[360];
// round(8 x atan(i / 128)) in degrees for i = 0..128.
extern const uint16_t ATAN_X8[129];

// Direction of the vector (x, y) in whole degrees 0..359, 0 along +x and 90 along
// +y; (0, 0) gives 270.
int g3_atan2(int y, int x);

#endif
