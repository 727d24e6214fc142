#ifndef TESTS_UNIT_ALGORITHM_SWIPE_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_SWIPE_TEST_UTIL_H

#include <cstdint>

#include "unit/algorithm/session_test_util.h"

// Sensor-sized windows slid over one large print of a finger stand for the
// images of a finger swiped over a narrow sensor.
namespace swipe_util {

using session_util::Bytes;

// A whole-print image of the finger, large enough for long slides.
inline fpsynth::GreyImage bigPrintOf(uint64_t finger) {
    fpsynth::SensorGeometry big = session_util::kSensor;
    big.width = 120;
    big.height = 160;
    fpsynth::TouchOptions options;
    options.wholeCoverageShare = 1.0;
    options.spread = 0;
    options.maxRotation = 0;
    options.distortion = 0;
    options.noise = 2;
    return fpsynth::takeTouch(synthtest::sharedFinger(finger), 1, big, options)->image;
}

inline Bytes windowOf(const fpsynth::GreyImage& print, int x0, int y0) {
    Bytes out;
    for (int y = y0; y < y0 + session_util::kHeight; ++y) {
        for (int x = x0; x < x0 + session_util::kWidth; ++x) {
            out.push_back(print.at(x, y));
        }
    }
    return out;
}

}  // namespace swipe_util

#endif
