#ifndef BENCH_ACCURACY_TOUCHCUTTER_H
#define BENCH_ACCURACY_TOUCHCUTTER_H

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

// A host-matching module's sensor: the raw frame it captures and how its module API
// turns that frame into the algorithm's image (transposed, then rescaled).
struct SensorSetup {
    int type;
    int raw_width;
    int raw_height;
    bool rotate;
    int scaled_width;
    int scaled_height;
    // Print pixels (about 500 dpi) that one cell of the scaled image spans.
    double scaled_pitch;
};

// The sensors of the match-on-host modules by sensor type; nothing for another type.
std::optional<SensorSetup> sensorSetup(int type);

// Print pixels that one cell of the raw frame spans.
double rawPitch(const SensorSetup& sensor);
// The sensor cut at another raw cell pitch; nothing for a pitch that is not positive and
// finite.
std::optional<SensorSetup> withRawPitch(const SensorSetup& sensor, double pitch);

// Cuts sensor-sized touches out of whole impressions, centred at random within `spread`
// print pixels of the finger's centre, as a user lays the finger on the sensor.
class TouchCutter {
  public:
    TouchCutter(const GreyImage& impression, const SensorSetup& sensor, double spread);

    // The algorithm's image of one touch at a random place and turn, or nothing when no
    // drawn place is covered enough by the finger.
    std::optional<GreyImage> cut(std::mt19937_64& random) const;

  private:
    bool coveredAt(double cx, double cy, double angle) const;
    GreyImage rawFrame(double cx, double cy, double angle) const;

    const GreyImage& impression_;
    SensorSetup sensor_;
    double spread_;
    std::vector<uint8_t> foreground_;  // a cell per block
    double centreX_ = 0;               // of the finger's blocks
    double centreY_ = 0;
    bool anyFinger_ = false;
    int blocksWide_ = 0;
    int blocksHigh_ = 0;
};

// The module API's preparation of a raw frame: transposed when the sensor says so, then
// rescaled bilinearly to the scaled size.
GreyImage moduleImage(const GreyImage& raw, const SensorSetup& sensor);

}  // namespace accuracy

#endif
