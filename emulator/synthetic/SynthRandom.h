#ifndef EMULATOR_SYNTHETIC_SYNTHRANDOM_H
#define EMULATOR_SYNTHETIC_SYNTHRANDOM_H

#include <cstdint>

namespace fpsynth {

// A seed for the index-th member of a family (the fingers of a set, the touches of a finger):
// neighbouring indexes give unrelated seeds.
uint64_t seedOf(uint64_t base, uint64_t index);

// xoshiro256** seeded through splitmix64. Every draw of the generator comes from here, so
// that a seed gives the same prints on every machine and library (the standard
// distributions do not promise that).
class Random {
  public:
    explicit Random(uint64_t seed);

    uint64_t next();
    // Uniform in [0, 1), 53 bits.
    double uniform();
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform in [0, count); count > 0.
    int below(int count);
    // Zero mean, unit variance, bell-shaped (a sum of four uniforms): enough for noise.
    double normal();

  private:
    uint64_t m_state[4];
};

}  // namespace fpsynth

#endif
