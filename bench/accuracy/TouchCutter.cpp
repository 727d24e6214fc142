#include "bench/accuracy/TouchCutter.h"

#include <cmath>
#include <utility>

#include "COSAPI/fpmodule/LocalStorage_BMP.h"

namespace accuracy {

namespace {

constexpr int kBlock = 12;
// A block is finger when its grey levels vary like ridges do and it is not paper white.
constexpr double kMinDeviation = 14.0;
constexpr double kMaxMean = 235.0;
constexpr double kMinCoveredShare = 0.9;
constexpr int kCoverageGrid = 9;
constexpr double kMaxTurn = 0.35;  // radians either way
constexpr int kDraws = 200;
constexpr double kPaper = 255.0;

uint8_t toGrey(double value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : std::lround(value)));
}

// Raw cells along the scaled image's width: the frame is transposed on a rotating sensor.
int rawAcross(const SensorSetup& sensor) {
    return sensor.rotate ? sensor.raw_height : sensor.raw_width;
}

}  // namespace

double sampleAt(const GreyImage& image, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    const auto pixel = [&](int px, int py) {
        return px < 0 || py < 0 || px >= image.width || py >= image.height
                   ? kPaper
                   : static_cast<double>(image.at(px, py));
    };
    return (pixel(x0, y0) * (1 - fx) + pixel(x0 + 1, y0) * fx) * (1 - fy) +
           (pixel(x0, y0 + 1) * (1 - fx) + pixel(x0 + 1, y0 + 1) * fx) * fy;
}

bool fingerArea(const GreyImage& image, int x0, int y0, int side) {
    double sum = 0;
    double squares = 0;
    for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x) {
            const double v = image.at(x, y);
            sum += v;
            squares += v * v;
        }
    }
    const double n = static_cast<double>(side) * side;
    const double mean = sum / n;
    return mean <= kMaxMean && std::sqrt(squares / n - mean * mean) >= kMinDeviation;
}

std::mt19937_64 touchRandom(uint64_t seed, int finger, int impression) {
    std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                           static_cast<uint32_t>(finger), static_cast<uint32_t>(impression)};
    return std::mt19937_64(sequence);
}

std::optional<SensorSetup> sensorSetup(int type) {
    // The scaled image spans scale/1024 print pixels a cell, the algorithm's own stretch.
    if (type == 19) {
        return SensorSetup{19, 64, 80, true, 57, 46, 1920.0 / 1024.0};
    }
    if (type == 29) {
        return SensorSetup{29, 120, 25, false, 120, 25, 1860.0 / 1024.0};
    }
    return std::nullopt;
}

double rawPitch(const SensorSetup& sensor) {
    return sensor.scaled_pitch * sensor.scaled_width / rawAcross(sensor);
}

std::optional<SensorSetup> withRawPitch(const SensorSetup& sensor, double pitch) {
    if (!std::isfinite(pitch) || pitch <= 0.0) {
        return std::nullopt;
    }
    SensorSetup pitched = sensor;
    pitched.scaled_pitch = pitch * rawAcross(sensor) / sensor.scaled_width;
    return pitched;
}

// The module API's own steps, so that the algorithm sees what it sees behind a module. They
// refuse only missing buffers and empty sizes, which no sensor's setup gives.
GreyImage moduleImage(const GreyImage& raw, const SensorSetup& sensor) {
    GreyImage turned = raw;
    if (sensor.rotate) {
        std::swap(turned.width, turned.height);
        LocalStorage_BMP::rotateBmp(raw.width, raw.height, raw.pixels.data(), turned.pixels.data());
    }
    if (turned.width == sensor.scaled_width && turned.height == sensor.scaled_height) {
        return turned;
    }
    GreyImage scaled{sensor.scaled_width, sensor.scaled_height,
                     std::vector<uint8_t>(static_cast<size_t>(sensor.scaled_width) *
                                          static_cast<size_t>(sensor.scaled_height))};
    LocalStorage_BMP::resaleBmp(turned.width, turned.height, turned.pixels.data(), scaled.width,
                                scaled.height, scaled.pixels.data());
    return scaled;
}

TouchCutter::TouchCutter(const GreyImage& impression, const SensorSetup& sensor, double spread)
    : impression_(impression),
      sensor_(sensor),
      spread_(spread),
      blocksWide_(impression.width / kBlock),
      blocksHigh_(impression.height / kBlock) {
    foreground_.assign(static_cast<size_t>(blocksWide_) * blocksHigh_, 0);
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int by = 0; by < blocksHigh_; ++by) {
        for (int bx = 0; bx < blocksWide_; ++bx) {
            if (fingerArea(impression, bx * kBlock, by * kBlock, kBlock)) {
                foreground_[static_cast<size_t>(by) * blocksWide_ + bx] = 1;
                sumX += (bx + 0.5) * kBlock;
                sumY += (by + 0.5) * kBlock;
                ++count;
            }
        }
    }
    anyFinger_ = count > 0;
    centreX_ = anyFinger_ ? sumX / count : 0.0;
    centreY_ = anyFinger_ ? sumY / count : 0.0;
}

// The footprint of the scaled image, turned by the angle about its centre.
bool TouchCutter::coveredAt(double cx, double cy, double angle) const {
    const double w = sensor_.scaled_width * sensor_.scaled_pitch;
    const double h = sensor_.scaled_height * sensor_.scaled_pitch;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    int covered = 0;
    for (int j = 0; j < kCoverageGrid; ++j) {
        for (int i = 0; i < kCoverageGrid; ++i) {
            const double u = (i / (kCoverageGrid - 1.0) - 0.5) * w;
            const double v = (j / (kCoverageGrid - 1.0) - 0.5) * h;
            const int bx = static_cast<int>(std::floor((cx + u * c - v * s) / kBlock));
            const int by = static_cast<int>(std::floor((cy + u * s + v * c) / kBlock));
            covered += bx >= 0 && by >= 0 && bx < blocksWide_ && by < blocksHigh_ &&
                       foreground_[static_cast<size_t>(by) * blocksWide_ + bx] != 0;
        }
    }
    return covered >= kMinCoveredShare * kCoverageGrid * kCoverageGrid;
}

// The raw frame whose module image is the footprint: the module API transposes a
// rotating sensor's frame, so raw column and row run along the image's rows and columns.
GreyImage TouchCutter::rawFrame(double cx, double cy, double angle) const {
    const int across = rawAcross(sensor_);
    const int down = sensor_.rotate ? sensor_.raw_width : sensor_.raw_height;
    const double pitchX = sensor_.scaled_width * sensor_.scaled_pitch / across;
    const double pitchY = sensor_.scaled_height * sensor_.scaled_pitch / down;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    GreyImage raw{sensor_.raw_width, sensor_.raw_height,
                  std::vector<uint8_t>(static_cast<size_t>(sensor_.raw_width) *
                                       static_cast<size_t>(sensor_.raw_height))};
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            const double u = (column + 0.5 - across / 2.0) * pitchX;
            const double v = (row + 0.5 - down / 2.0) * pitchY;
            const uint8_t grey =
                toGrey(sampleAt(impression_, cx + u * c - v * s - 0.5, cy + u * s + v * c - 0.5));
            const int rx = sensor_.rotate ? row : column;
            const int ry = sensor_.rotate ? column : row;
            raw.pixels[static_cast<size_t>(ry) * raw.width + rx] = grey;
        }
    }
    return raw;
}

std::optional<TouchPlace> TouchCutter::place(std::mt19937_64& random) const {
    if (!anyFinger_) {
        return std::nullopt;
    }
    // Evenly over a disc, as the emulator places its touches.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> direction(-M_PI, M_PI);
    std::uniform_real_distribution<double> turn(-kMaxTurn, kMaxTurn);
    for (int draw = 0; draw < kDraws; ++draw) {
        const double distance = spread_ * std::sqrt(unit(random));
        const double heading = direction(random);
        const TouchPlace drawn{centreX_ + distance * std::cos(heading),
                               centreY_ + distance * std::sin(heading), turn(random)};
        if (covered(drawn)) {
            return drawn;
        }
    }
    return std::nullopt;
}

std::optional<GreyImage> TouchCutter::cut(std::mt19937_64& random) const {
    const std::optional<TouchPlace> drawn = place(random);
    if (!drawn) {
        return std::nullopt;
    }
    return cutAt(*drawn);
}

GreyImage TouchCutter::cutAt(const TouchPlace& place) const {
    return moduleImage(rawFrame(place.x, place.y, place.angle), sensor_);
}

PrintSpot TouchCutter::printPoint(const TouchPlace& place, double x, double y) const {
    const double u = (x + 0.5 - sensor_.scaled_width / 2.0) * sensor_.scaled_pitch;
    const double v = (y + 0.5 - sensor_.scaled_height / 2.0) * sensor_.scaled_pitch;
    const double c = std::cos(place.angle);
    const double s = std::sin(place.angle);
    return {place.x + u * c - v * s, place.y + u * s + v * c};
}

PrintSpot TouchCutter::imagePoint(const TouchPlace& place, double px, double py) const {
    const double c = std::cos(place.angle);
    const double s = std::sin(place.angle);
    const double u = (px - place.x) * c + (py - place.y) * s;
    const double v = -(px - place.x) * s + (py - place.y) * c;
    return {u / sensor_.scaled_pitch + sensor_.scaled_width / 2.0 - 0.5,
            v / sensor_.scaled_pitch + sensor_.scaled_height / 2.0 - 0.5};
}

}  // namespace accuracy
