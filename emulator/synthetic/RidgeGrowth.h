#ifndef EMULATOR_SYNTHETIC_RIDGEGROWTH_H
#define EMULATOR_SYNTHETIC_RIDGEGROWTH_H

#include <cstdint>
#include <vector>

#include "emulator/synthetic/SynthRandom.h"

namespace fpsynth {

// Marks a pixel where no ridges grow.
constexpr uint16_t kNoKernel = 0xFFFF;

// Grows ridges from seeded noise: each round filters the pattern with every pixel's own
// kernel of the shared bank (kernelIndex, row by row) and saturates the result, so that
// ridges line up with the local direction and period while the noise decides where they
// end and fork. Returns the ridge strength per pixel, -1 (valley) to 1 (ridge centre).
std::vector<float> growRidges(const std::vector<uint16_t>& kernelIndex, int width, int height,
                              Random& random);

}  // namespace fpsynth

#endif
