#ifndef EMULATOR_SYNTHETIC_SENSORTABLE_H
#define EMULATOR_SYNTHETIC_SENSORTABLE_H

#include <optional>

namespace fpsynth {

// A sensor's raw image size and the spacing of its cells in whole-print pixels.
struct SensorGeometry {
    int width = 0;
    int height = 0;
    double pitch = 1.0;
};

// The sensors of the emulated match-on-host modules, by the algorithm's sensor type:
// 19 (RA520) and 29 (DU528). Nothing for any other type.
std::optional<SensorGeometry> sensorGeometry(int sensorType);

}  // namespace fpsynth

#endif
