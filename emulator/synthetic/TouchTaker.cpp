/*
 * Simulates pressing a synthetic finger on a sensor and gives the grey image together with the
 * values that produced it. takeTouch checks its input, draws the placement, pressure, coverage,
 * distortion, edge and skin look, and render then samples the finger through them cell by cell.
 * The stages use separate random streams derived from the touch seed, so a change in how many
 * numbers one stage draws does not shift the others. render and fingerPoint map cells through the
 * same TouchFrame, so a point asked for later agrees with the pixels.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "emulator/synthetic/SkinLook.h"
#include "emulator/synthetic/StableMath.h"
#include "emulator/synthetic/Touch.h"

namespace fpsynth {

namespace {

// Each value is the index handed to seedOf. Renumbering them changes the images that existing
// seeds give, so a new stream belongs at the end.
enum Stream : uint64_t { kPlacement = 1, kPressure, kElastic, kEdge, kNoise, kSkinState };

constexpr int kMaxSensorSide = 1024;
constexpr double kMaxPitch = 16.0;
// Sensor cells average the skin over their area: 3 x 3 samples each.
constexpr double kSubSamples[] = {-1.0 / 3.0, 0.0, 1.0 / 3.0};
// The finger's edge fades over this many sensor cells.
constexpr double kEdgeFade = 2.0;

// NaN fails the comparisons and is refused. Callers pass one value twice to check a single number.
bool inUnitRange(double low, double high) {
    return 0.0 <= low && low <= high && high <= 1.0;
}

bool finiteAtLeastZero(double value) {
    return std::isfinite(value) && value >= 0.0;
}

// sampleSkin reads ridges, skin and contact with one pixel index, so each must be exactly as long
// as the image.
bool validFinger(const Finger& finger) {
    const size_t pixels = finger.image.pixels.size();
    return pixels > 0 && pixels == static_cast<size_t>(finger.image.width) * finger.image.height &&
           finger.ridges.size() == pixels && finger.skin.size() == pixels &&
           finger.contact.size() == pixels && std::isfinite(finger.touchX) &&
           std::isfinite(finger.touchY);
}

// A NaN pitch fails the first comparison and an infinite one the second, so no separate finiteness
// test is needed.
bool validSensor(const SensorGeometry& sensor) {
    return sensor.width > 0 && sensor.width <= kMaxSensorSide && sensor.height > 0 &&
           sensor.height <= kMaxSensorSide && sensor.pitch > 0.0 && sensor.pitch <= kMaxPitch;
}

bool validVariation(const ImpressionVariation& v) {
    const bool moistureOk = !v.moisture || std::isfinite(*v.moisture);
    return moistureOk && finiteAtLeastZero(v.ridgeWidth) && finiteAtLeastZero(v.localRidgeWidth) &&
           inUnitRange(v.dryBreaks, v.dryBreaks) && inUnitRange(v.smudges, v.smudges) &&
           inUnitRange(v.contrastMin, v.contrastMin) && finiteAtLeastZero(v.distortionWave);
}

bool validOptions(const TouchOptions& options) {
    const bool placementOk = !options.placement || (std::isfinite(options.placement->x) &&
                                                    std::isfinite(options.placement->y) &&
                                                    std::isfinite(options.placement->rotation));
    // inUnitRange lets 0 through, so coverageMin has a test of its own to keep the drawn coverage
    // above 0.
    return placementOk && finiteAtLeastZero(options.spread) &&
           finiteAtLeastZero(options.maxRotation) && finiteAtLeastZero(options.distortion) &&
           finiteAtLeastZero(options.noise) && validVariation(options.variation) &&
           inUnitRange(options.pressureMin, options.pressureMax) &&
           inUnitRange(options.coverageMin, options.coverageMax) && options.coverageMin > 0.0 &&
           inUnitRange(options.wholeCoverageShare, options.wholeCoverageShare);
}

bool varies(const ImpressionVariation& v) {
    return v.ridgeWidth > 0.0 || v.localRidgeWidth > 0.0 || v.dryBreaks > 0.0 || v.smudges > 0.0 ||
           v.contrastMin < 1.0;
}

TouchPlacement drawPlacement(const Finger& finger, const TouchOptions& options, Random& random) {
    if (options.placement) {
        return *options.placement;
    }
    // The square root spreads the centres evenly over the disc's area. With a spread of 50, a draw
    // of 0.25 gives a distance of 25, so a quarter of the centres fall within half the radius,
    // which holds a quarter of the area. Without it they would crowd the middle.
    const double distance = options.spread * std::sqrt(random.uniform());
    const double direction = random.uniform(-kPi, kPi);
    return {finger.touchX + distance * stableCos(direction),
            finger.touchY + distance * stableSin(direction),
            random.uniform(-options.maxRotation, options.maxRotation)};
}

// Two long waves whose summed displacement stays within the requested bound.
std::array<ElasticWave, 2> drawDistortion(const SensorGeometry& sensor, double bound, double wave,
                                          Random& random) {
    // The extent is in sensor cells, hence the division by the pitch: a wave of 200 at pitch 2
    // gives 100 cells and wavelengths of 150 to 300 cells. A wave of 0 falls back to the sensor's
    // longer side.
    const double extent = wave > 0.0 ? wave / sensor.pitch : std::max(sensor.width, sensor.height);
    std::array<ElasticWave, 2> waves;
    for (ElasticWave& wave : waves) {
        const double length = extent * random.uniform(1.5, 3.0);
        const double heading = random.uniform(-kPi, kPi);
        const double push = random.uniform(-kPi, kPi);
        // TouchFrame::map subtracts the sine at the sensor's centre, so one wave can shift by up
        // to twice its amplitude. Two waves of at most a quarter of the bound therefore reach the
        // bound at most: for a bound of 8 the amplitudes are 1.2 to 2, each wave moves a point by
        // up to 4, and both together by up to 8. Another wave would need a smaller factor.
        const double amplitude = 0.25 * bound * random.uniform(0.6, 1.0);
        wave.kx = 2.0 * kPi / length * stableCos(heading);
        wave.ky = 2.0 * kPi / length * stableSin(heading);
        wave.phase = random.uniform(-kPi, kPi);
        wave.dx = amplitude * stableCos(push);
        wave.dy = amplitude * stableSin(push);
    }
    return waves;
}

// The finger's edge as an arc across the sensor, bulging towards the uncovered side, that
// leaves the requested share of cells covered (none when all are).
struct CoverageEdge {
    double centreX = 0.0;
    double centreY = 0.0;
    // The radius of the covered circle in sensor cells. The infinite default makes weight() return
    // 1 everywhere.
    double limit = std::numeric_limits<double>::infinity();

    double weight(double column, double row) const {
        const double dx = column - centreX;
        const double dy = row - centreY;
        // The fade is centred on the limit: a point at exactly that distance weighs 0.5, one cell
        // further in weighs 1 and one cell further out weighs 0.
        return std::clamp((limit - std::sqrt(dx * dx + dy * dy)) / kEdgeFade + 0.5, 0.0, 1.0);
    }
};

CoverageEdge drawEdge(const SensorGeometry& sensor, double coverage, Random& random) {
    CoverageEdge edge;
    const double heading = random.uniform(-kPi, kPi);
    const double bend = std::max(sensor.width, sensor.height) * random.uniform(0.8, 2.0);
    if (coverage >= 1.0) {
        return edge;
    }
    // The circle's centre is set back from the sensor's centre by bend cells, opposite to the
    // heading. Cells on the heading's side are then the farthest from it and are the first to be
    // left uncovered.
    edge.centreX = 0.5 * (sensor.width - 1) - bend * stableCos(heading);
    edge.centreY = 0.5 * (sensor.height - 1) - bend * stableSin(heading);
    std::vector<double> reach;
    reach.reserve(static_cast<size_t>(sensor.width) * sensor.height);
    for (int row = 0; row < sensor.height; ++row) {
        for (int column = 0; column < sensor.width; ++column) {
            const double dx = column - edge.centreX;
            const double dy = row - edge.centreY;
            reach.push_back(std::sqrt(dx * dx + dy * dy));
        }
    }
    std::sort(reach.begin(), reach.end());
    // The sorted distances turn a share into a radius. For 100 cells and a coverage of 0.75, last
    // is 74, the 75th smallest distance, and the limit lies halfway to the 76th, so 75 cells fall
    // inside. Cells at equal distances cannot be split, so the share can come out slightly higher.
    const size_t covered = static_cast<size_t>(std::ceil(coverage * reach.size()));
    const size_t last = std::clamp<size_t>(covered, 1, reach.size()) - 1;
    // When the count rounds up to all cells there is no next distance, so one cell more stands in
    // for it.
    const double next = last + 1 < reach.size() ? reach[last + 1] : reach[last] + 1.0;
    edge.limit = 0.5 * (reach[last] + next);
    return edge;
}

// The mapping from sensor cells to print points with its constant parts worked out once.
class TouchFrame {
  public:
    // Keeps a reference, so the touch must outlive the frame, and its placement rotation and
    // distortion phases must not change after this point. render writes only the pixels and the
    // coverage while its frame is in use.
    explicit TouchFrame(const Touch& touch)
        : m_touch(touch),
          m_cos(stableCos(touch.placement.rotation)),
          m_sin(stableSin(touch.placement.rotation)) {
        for (size_t i = 0; i < touch.distortion.size(); ++i) {
            m_restingShift[i] = stableSin(touch.distortion[i].phase);
        }
    }

    PrintPoint map(double column, double row) const {
        // Offsets are taken from the middle of the cell grid: with a width of 4 the centre is at
        // column 1.5, between two cells.
        const double u = column - 0.5 * (m_touch.image.width - 1);
        const double v = row - 0.5 * (m_touch.image.height - 1);
        double dx = 0.0;
        double dy = 0.0;
        for (size_t i = 0; i < m_touch.distortion.size(); ++i) {
            const ElasticWave& wave = m_touch.distortion[i];
            // Taking off the shift at the centre leaves no displacement there, so the sensor's
            // centre maps exactly to the placement.
            const double shift =
                stableSin(wave.kx * u + wave.ky * v + wave.phase) - m_restingShift[i];
            dx += wave.dx * shift;
            dy += wave.dy * shift;
        }
        // The offsets are turned by the rotation and scaled by the pitch, while dx and dy are
        // already in print pixels and are added unscaled. At pitch 2 without rotation, u = 3 lands
        // 6 pixels right of the placement, plus dx.
        return {m_touch.placement.x + m_touch.pitch * (u * m_cos - v * m_sin) + dx,
                m_touch.placement.y + m_touch.pitch * (u * m_sin + v * m_cos) + dy};
    }

  private:
    const Touch& m_touch;
    double m_cos;
    double m_sin;
    std::array<double, std::tuple_size<decltype(Touch::distortion)>::value> m_restingShift{};
};

struct SkinSample {
    double ridge = 0;
    double skin = 0;
    double contact = 0;
};

// Bilinear, with nothing but empty sensor beyond the print.
SkinSample sampleSkin(const Finger& finger, PrintPoint point) {
    const int width = finger.image.width;
    const int height = finger.image.height;
    const double fx = std::floor(point.x);
    const double fy = std::floor(point.y);
    SkinSample sample;
    // The range is tested before the casts because converting a double that does not fit an int is
    // undefined, and the negated form also sends NaN here. -1 is let in because a point at x =
    // -0.25 still takes 0.75 of its weight from column 0.
    if (!(fx >= -1.0 && fy >= -1.0 && fx < width && fy < height)) {
        return sample;
    }
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const double tx = point.x - fx;
    const double ty = point.y - fy;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int x = x0 + i;
            const int y = y0 + j;
            // The remaining weights are not scaled up to make good for a missing neighbour, so
            // values fade to 0 across the print's border.
            if (x < 0 || y < 0 || x >= width || y >= height) {
                continue;
            }
            const double w = (i ? tx : 1.0 - tx) * (j ? ty : 1.0 - ty);
            const size_t k = static_cast<size_t>(y) * width + x;
            sample.ridge += w * finger.ridges[k];
            sample.skin += w * finger.skin[k];
            sample.contact += w * finger.contact[k];
        }
    }
    return sample;
}

void render(const Finger& finger, const CoverageEdge& edge, const TouchOptions& options,
            const ImpressionLook& skinState, Random& random, Touch& touch) {
    const PressureLook look(touch.pressure);
    const TouchFrame frame(touch);
    GreyImage& image = touch.image;
    // One brightness shift for the whole image, up to the noise level either way; the draw for
    // each cell comes on top of it.
    const double offset = options.noise * random.uniform(-1.0, 1.0);
    size_t covered = 0;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            double sum = 0.0;
            double centreContact = 0.0;
            for (double dv : kSubSamples) {
                for (double du : kSubSamples) {
                    const PrintPoint point = frame.map(column + du, row + dv);
                    const SkinSample s = sampleSkin(finger, point);
                    const double contact = s.contact * edge.weight(column + du, row + dv);
                    // Starts at 1 for each sample, which leaves the skin value unscaled unless the
                    // look changes it.
                    double inkKept = 1.0;
                    const PressureLook here = skinState.at(look, point.x, point.y, inkKept);
                    sum += skinGrey(s.ridge, s.skin * inkKept, contact, here);
                    // The exact comparison holds because the middle entry of kSubSamples is the
                    // literal 0.0. That sample alone decides whether the cell counts as touched.
                    centreContact = du == 0.0 && dv == 0.0 ? contact : centreContact;
                }
            }
            covered += centreContact >= 0.5 ? 1 : 0;
            // The 9 is the square of the number of entries in kSubSamples and has to change with
            // it.
            const double grey = sum / 9.0 + offset + options.noise * random.normal();
            // Rounds to the nearest level and clamps before the cast, as a value outside 0 to 255
            // must not reach uint8_t: 254.7 becomes 255 and -3.2 becomes 0.
            image.pixels[static_cast<size_t>(row) * image.width + column] =
                static_cast<uint8_t>(std::clamp(std::floor(grey + 0.5), 0.0, 255.0));
        }
    }
    // This is measured from the contact, so it can be lower than the drawn coverage where the
    // sensor reaches past the finger's outline.
    touch.coverage = static_cast<double>(covered) / image.pixels.size();
}

}  // namespace

TouchOptions variedTouchOptions() {
    TouchOptions options;
    options.variation = realImpressionVariation();
    options.distortion = 8.0;
    return options;
}

PrintPoint fingerPoint(const Touch& touch, double column, double row) {
    // Builds a frame for each call, repeating its sines and cosines; render keeps one for the
    // whole image.
    return TouchFrame(touch).map(column, row);
}

std::optional<Touch> takeTouch(const Finger& finger, uint64_t touchSeed,
                               const SensorGeometry& sensor, const TouchOptions& options) {
    if (!validFinger(finger) || !validSensor(sensor) || !validOptions(options)) {
        return std::nullopt;
    }
    Touch touch;
    touch.image.width = sensor.width;
    touch.image.height = sensor.height;
    touch.image.pixels.resize(static_cast<size_t>(sensor.width) * sensor.height);
    touch.pitch = sensor.pitch;
    Random placementRandom(seedOf(touchSeed, kPlacement));
    touch.placement = drawPlacement(finger, options, placementRandom);
    Random pressureRandom(seedOf(touchSeed, kPressure));
    touch.pressure = pressureRandom.uniform(options.pressureMin, options.pressureMax);
    // uniform() stays below 1, so a share of 1 makes every touch whole and a share of 0 makes none
    // whole.
    const bool whole = pressureRandom.uniform() < options.wholeCoverageShare;
    const double drawn = pressureRandom.uniform(options.coverageMin, options.coverageMax);
    const double coverage = whole ? 1.0 : drawn;
    Random elasticRandom(seedOf(touchSeed, kElastic));
    touch.distortion =
        drawDistortion(sensor, options.distortion, options.variation.distortionWave, elasticRandom);
    Random edgeRandom(seedOf(touchSeed, kEdge));
    const CoverageEdge edge = drawEdge(sensor, coverage, edgeRandom);
    Random skinRandom(seedOf(touchSeed, kSkinState));
    const ImpressionLook skinState = varies(options.variation)
                                         ? ImpressionLook(options.variation, finger, skinRandom)
                                         : ImpressionLook();
    Random noiseRandom(seedOf(touchSeed, kNoise));
    render(finger, edge, options, skinState, noiseRandom, touch);
    return touch;
}

}  // namespace fpsynth
