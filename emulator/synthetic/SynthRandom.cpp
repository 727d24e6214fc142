/*
 * Derives seeds and draws pseudo-random numbers. A seed is stretched by splitMix64 into four state
 * words, next() advances them, and the other draws all go through next(). Each draw therefore
 * moves one shared sequence on, and adding or reordering draws changes the values that follow.
 */
#include "emulator/synthetic/SynthRandom.h"

namespace fpsynth {

namespace {

uint64_t splitMix64(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotateLeft(uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

}  // namespace

uint64_t seedOf(uint64_t base, uint64_t index) {
    uint64_t state = base;
    const uint64_t mixedBase = splitMix64(state);
    state = mixedBase ^ (index * 0xD1B54A32D192ED03ull);
    return splitMix64(state);
}

Random::Random(uint64_t seed) {
    uint64_t state = seed;
    for (uint64_t& word : m_state) {
        word = splitMix64(state);
    }
}

uint64_t Random::next() {
    const uint64_t result = rotateLeft(m_state[1] * 5, 7) * 9;
    const uint64_t shifted = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= shifted;
    m_state[3] = rotateLeft(m_state[3], 45);
    return result;
}

double Random::uniform() {
    // Dropping 11 bits leaves 53, which a double holds exactly, so the largest result is 1 - 2^-53
    // and never 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

int Random::below(int count) {
    const int drawn = static_cast<int>(uniform() * count);
    return drawn < count ? drawn : count - 1;
}

double Random::normal() {
    // Four uniforms have variance 4/12; sqrt(3) brings it to one.
    const double sum = uniform() + uniform() + uniform() + uniform();
    // The sum lies in [0, 4), so results stay within about -3.47 to 3.47.
    return (sum - 2.0) * 1.7320508075688772;
}

}  // namespace fpsynth
