#include "emulator/synthetic/SensorTable.h"

namespace fpsynth {

namespace {

struct SensorEntry {
    int type;
    const char* name;
    int width;
    int height;
    // The algorithm stretches this sensor's images by scale/1024 to its working resolution,
    // the resolution of the whole prints; a cell therefore spans that many print pixels.
    int scale;
};

constexpr SensorEntry kSensors[] = {
    {19, "RA520", 57, 46, 1920},
    {29, "DU528", 120, 25, 1860},
};

}  // namespace

std::optional<SensorGeometry> sensorGeometry(int sensorType) {
    for (const SensorEntry& entry : kSensors) {
        if (entry.type == sensorType) {
            return SensorGeometry{entry.width, entry.height, entry.scale / 1024.0};
        }
    }
    return std::nullopt;
}

}  // namespace fpsynth
