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

// Where a touch lies on an impression: the centre of its footprint (print pixels) and the
// turn of the sensor's axes (radians).
// A point of an image, pixels.
struct PrintSpot {
    double x;
    double y;
};

struct TouchPlace {
    double x;
    double y;
    double angle;
};

// The grey level at a point (pixel (0, 0) is centred on (0, 0)), bilinear, paper white
// beyond the image.
double sampleAt(const GreyImage& image, double x, double y);

// Whether the square of `side` pixels at (x0, y0) is finger: grey levels that vary like
// ridges do, not paper white.
bool fingerArea(const GreyImage& image, int x0, int y0, int side);

// The random draws of one impression, the same for every run with the same seed.
std::mt19937_64 touchRandom(uint64_t seed, int finger, int impression);

// Cuts sensor-sized touches out of whole impressions, centred at random within `spread`
// print pixels of the finger's centre, as a user lays the finger on the sensor.
class TouchCutter {
  public:
    TouchCutter(const GreyImage& impression, const SensorSetup& sensor, double spread);

    // The algorithm's image of one touch at a random place and turn, or nothing when no
    // drawn place is covered enough by the finger.
    std::optional<GreyImage> cut(std::mt19937_64& random) const;
    // A drawn place covered enough by the finger, or nothing.
    std::optional<TouchPlace> place(std::mt19937_64& random) const;
    // The algorithm's image of the touch at a place.
    GreyImage cutAt(const TouchPlace& place) const;
    // Where the centre of a pixel of the algorithm's image, or any point between, lies on
    // the impression.
    PrintSpot printPoint(const TouchPlace& place, double x, double y) const;
    // The point of the algorithm's image that a print point falls on.
    PrintSpot imagePoint(const TouchPlace& place, double px, double py) const;
    bool covered(const TouchPlace& place) const { return coveredAt(place.x, place.y, place.angle); }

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
// resized to the scaled size by averaging areas.
GreyImage moduleImage(const GreyImage& raw, const SensorSetup& sensor);

}  // namespace accuracy

#endif
