#include <cmath>

#include "algorithm/api/g3api_mlq.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Ridge patterns of the sensor's size: each reference turns the ridges a step
// further and bends them about the centre, with its own ridge period, so the
// set spans the orientations and spacings a strip of finger shows; a waviness
// and fading bands give the ridges the ends and forks keypoints sit on.
void mlq_reference_image(int index, unsigned char* out) {
    const double angle = kPi * index / G3_MLQ_REFERENCES;
    const double period = 7.0 + index % 4;
    const double bend = (index % 3 - 1) / 150.0;
    for (int y = 0; y < G3_MLQ_HEIGHT; ++y) {
        for (int x = 0; x < G3_MLQ_WIDTH; ++x) {
            const double cx = x - G3_MLQ_WIDTH / 2.0;
            const double cy = y - G3_MLQ_HEIGHT / 2.0;
            const double wave = 2.5 * std::sin(cx / 6.0 + index) * std::cos(cy / 4.0 - index);
            const double phase =
                cx * std::cos(angle) + cy * std::sin(angle) + bend * (cx * cx + cy * cy) + wave;
            const double breaks = 0.55 + 0.45 * std::cos(0.31 * cx + 0.77 * cy + index);
            const double v = 128.0 + 110.0 * breaks * std::cos(2.0 * kPi * phase / period);
            out[y * G3_MLQ_WIDTH + x] = static_cast<unsigned char>(std::lround(v));
        }
    }
}
