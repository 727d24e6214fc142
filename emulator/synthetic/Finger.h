#ifndef EMULATOR_SYNTHETIC_FINGER_H
#define EMULATOR_SYNTHETIC_FINGER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/synthetic/FingerPlan.h"
#include "emulator/synthetic/GreyImage.h"

namespace fpsynth {

struct FingerOptions {
    // The whole print, in pixels of about 500 dpi (a ridge period of 8 to 11 pixels).
    int width = 400;
    int height = 500;
    PatternClass pattern = PatternClass::Any;
};

// One synthetic finger: its whole print and what touches are taken from. The same seed and
// options give the same finger, byte for byte, on every machine.
struct Finger {
    uint64_t seed = 0;
    PatternClass pattern = PatternClass::Arch;
    std::vector<SingularPoint> singularPoints;
    // Mean ridge period, pixels.
    double period = 0;
    // Where touches are centred unless told otherwise: near the core.
    double touchX = 0;
    double touchY = 0;
    // The whole print at middle pressure, with noise.
    GreyImage image;
    // Per pixel of the image: ridge strength from -1 (valley) to 1 (ridge centre); the share
    // of ridge ink that reaches a sensor (low in dry patches and pores, falling off towards
    // the outline); and contact, 1 inside the outline and 0 outside.
    std::vector<float> ridges;
    std::vector<float> skin;
    std::vector<float> contact;
};

constexpr int kMinFingerSide = 64;
constexpr int kMaxFingerSide = 2048;

// Draws the finger of a seed; nothing when a side lies outside [kMinFingerSide,
// kMaxFingerSide].
std::optional<Finger> makeFinger(uint64_t seed, const FingerOptions& options = {});

}  // namespace fpsynth

#endif
